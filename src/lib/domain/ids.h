#pragma once
// Job identifiers: names of generated files and tags of progress events.
#include <string>
#include <string_view>

#include "framework/core/random_id.h"

namespace lib::domain {

inline constexpr std::string_view kJobIdAlphabet =
    "_-0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr std::size_t kThumbnailIdLength = 21;  // also video outputs
inline constexpr std::size_t kImageIdLength = 10;

inline std::string new_job_id(std::size_t length) {
  return framework::random_id(kJobIdAlphabet, length);
}

// True for a non-empty text made only of alphabet symbols: safe as part of a file name.
inline bool is_job_id(std::string_view text) {
  return !text.empty() && text.find_first_not_of(kJobIdAlphabet) == std::string_view::npos;
}

}  // namespace lib::domain
