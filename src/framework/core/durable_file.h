#pragma once
// Writes that survive a crash or a power cut: the new content is on the disk before it takes the
// final name, and the name is on the disk before the caller reports success.
//
// Without the file's fsync a crash soon after the rename can leave the final name on an empty or
// partial file (the rename reached the disk, the data did not); without the folder's, the file
// can vanish again.
#include <filesystem>
#include <string_view>

#include "framework/core/result.h"

namespace framework {

// Flushes the folder's entries (a rename or a new name inside it) to the disk. A folder that
// cannot be opened for reading, or whose file system cannot flush a folder, is no error: there
// is nothing more to do for it. Other failures are the operating system's text.
Status sync_folder(const std::filesystem::path& folder);

// Replaces `path` with `data`: written into a fresh file beside it (named after it, with a
// random suffix), flushed to the disk, renamed over `path`, and the folder flushed. The file gets
// the permission bits 0644. On any failure the fresh file is removed and `path` keeps its old
// content; the failure is the operating system's text.
Status replace_file_durably(const std::filesystem::path& path, std::string_view data);

}  // namespace framework
