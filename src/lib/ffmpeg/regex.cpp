/*
 * Wraps PCRE2. compile turns a pattern into code plus match data sized for its groups, and find
 * runs one unanchored match and remembers the subject. group reads a named group's offsets from
 * that match data, so it reflects only the latest find.
 */
#include "lib/ffmpeg/regex.h"

#include <fmt/format.h>

#include <string>

namespace lib::ffmpeg {

std::expected<Regex, std::string> Regex::compile(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  Pcre2Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                               PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr));
  if (!code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    return std::unexpected(
        fmt::format("{} at offset {}", reinterpret_cast<const char*>(message), offset));
  }
  Pcre2MatchData data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
  if (!data) return std::unexpected(std::string("out of memory"));
  return Regex(std::move(code), std::move(data));
}

bool Regex::find(std::string_view subject) {
  static constexpr char kEmpty[] = "";
  // A default string_view has a null data pointer; the static empty string keeps the pointer given
  // to pcre2_match non-null.
  subject_ = subject.data() ? subject : std::string_view(kEmpty, 0);
  const int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(subject_.data()),
                             subject_.size(), 0, 0, data_.get(), nullptr);
  // Negative codes, for no match and match errors alike, count as no match; zero still means a
  // match.
  matched_ = rc >= 0;
  return matched_;
}

std::optional<std::string_view> Regex::group(std::string_view name) const {
  if (!matched_) return std::nullopt;
  const std::string key(name);
  const int number =
      pcre2_substring_number_from_name(code_.get(), reinterpret_cast<PCRE2_SPTR>(key.c_str()));
  if (number < 0) return std::nullopt;
  if (static_cast<uint32_t>(number) >= pcre2_get_ovector_count(data_.get())) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_.get());
  // Group n's offsets sit at 2n and 2n+1; a group that took no part has PCRE2_UNSET as its start.
  const PCRE2_SIZE start = ovector[2 * number];
  const PCRE2_SIZE end = ovector[2 * number + 1];
  if (start == PCRE2_UNSET) return std::nullopt;
  return subject_.substr(start, end - start);
}

}  // namespace lib::ffmpeg
