#pragma once
// UTF-8 checks and the lossy decoding that log records and path texts use.

#include <string>
#include <string_view>

namespace lib::ffmpeg {

bool is_valid_utf8(std::string_view bytes);

// Replaces each invalid sequence (each maximal invalid subpart) with U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace lib::ffmpeg
