#pragma once
// A compiled PCRE2 pattern (UTF, Unicode properties) with named groups: unanchored,
// leftmost-first search in one subject. A Regex may be used by one thread at a time.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "handles/free_with.h"

namespace lib::ffmpeg {

using Pcre2Code = std::unique_ptr<pcre2_code, handles::FreeWith<pcre2_code_free>>;
using Pcre2MatchData = std::unique_ptr<pcre2_match_data, handles::FreeWith<pcre2_match_data_free>>;

class Regex {
 public:
  // Fails with PCRE2's message and the offset in the pattern.
  static std::expected<Regex, std::string> compile(std::string_view pattern);

  // Searches `subject` (valid UTF-8) for the first match. Returns false when there is none.
  bool find(std::string_view subject);

  // The text of a named group of the last successful find; nullopt when the group took no part.
  // The view points into the subject given to find.
  std::optional<std::string_view> group(std::string_view name) const;

 private:
  Regex(Pcre2Code code, Pcre2MatchData data) : code_(std::move(code)), data_(std::move(data)) {}

  Pcre2Code code_;
  Pcre2MatchData data_;
  std::string_view subject_;
  bool matched_ = false;
};

}  // namespace lib::ffmpeg
