#pragma once
// UTF-8 checks for text that crosses to the page as JSON or into a log record (file names, file
// contents, paths, FFmpeg's output).
#include <string>
#include <string_view>

namespace framework::utf8 {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid(std::string_view bytes);

// The text with each ill-formed sequence (each maximal invalid subpart, as the Unicode standard
// recommends and browsers' decoders do) replaced by U+FFFD, for names shown to the user.
std::string lossy(std::string_view bytes);

}  // namespace framework::utf8
