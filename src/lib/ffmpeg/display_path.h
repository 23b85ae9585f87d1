#pragma once
// The display form of a path, for messages and replies to the interface: the bytes of the
// path, with invalid UTF-8 replaced by U+FFFD.
#include <filesystem>
#include <string>

#include "framework/core/utf8.h"

namespace lib::ffmpeg {

inline std::string display_path(const std::filesystem::path& path) {
  return framework::utf8::lossy(path.native());
}

}  // namespace lib::ffmpeg
