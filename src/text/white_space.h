#pragma once
// The 25 characters of Unicode's White_Space property at the ends of a UTF-8 text, for values that
// arrive from the interface.
#include <array>
#include <cstddef>
#include <string_view>

namespace framework {

// Length of the White_Space character that ends (or starts) `text`, 0 when there is none.
inline std::size_t white_space_at(std::string_view text, bool at_end) {
  static constexpr std::array<std::string_view, 25> kWhiteSpace{
      "\t",           "\n",           "\v",
      "\f",           "\r",           " ",
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80",
      "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
      "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
      "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
      "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
      "\xE3\x80\x80"};
  for (const auto ws : kWhiteSpace) {
    if (at_end ? text.ends_with(ws) : text.starts_with(ws)) return ws.size();
  }
  return 0;
}

// Strips the Unicode White_Space characters from both ends of a UTF-8 text.
inline std::string_view trim_white_space(std::string_view text) {
  while (std::size_t n = white_space_at(text, false)) text.remove_prefix(n);
  while (std::size_t n = white_space_at(text, true)) text.remove_suffix(n);
  return text;
}

}  // namespace framework
