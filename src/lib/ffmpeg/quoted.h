#pragma once
// A text written as a quoted string literal, for messages and log records: enclosed in double
// quotes; '"' and '\' get a backslash; tab, CR, LF and NUL become \t \r \n \0; characters that
// are not printable, and combining marks, become \u{hex} (lower case). Invalid UTF-8 is first
// replaced by U+FFFD.

#include <string>
#include <string_view>

namespace lib::ffmpeg {

std::string quote_literal(std::string_view text);

}  // namespace lib::ffmpeg
