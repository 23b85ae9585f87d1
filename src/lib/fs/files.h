#pragma once
// The file work of the file commands: metadata, image dimensions, copy, delete and create.
//
// Every function is synchronous and blocks the calling thread on the file system; the commands
// decide which of them go to the blocking pool. Failures are the operating system's text unless
// a fixed message is named.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "framework/core/invocation.h"
#include "framework/core/result.h"
#include "framework/core/unique_fd.h"
#include "lib/domain/records.h"

namespace lib::fs {

// The last component of a path ("clip.mov" of "/a/clip.mov"; trailing slashes are ignored); none
// for a path that ends in "..", is "." or "/", or is empty.
std::optional<std::string> file_name_of(std::string_view path);
// The text after the last dot of a file name, case kept; "" for "name."; none when the name has
// no dot or its only dot is the first character (".profile").
std::optional<std::string> extension_of(std::string_view file_name);

// Why an entry of this mode (from stat) is not read as a file: opening or reading a named pipe,
// a socket or a device can block for ever. None for a regular file, a folder or a link.
std::optional<std::string> special_file_refusal(mode_t mode);

// special_file_refusal for what `path` names, following links; none when it cannot be read.
std::optional<std::string> special_file_at(const std::string& path);

// Opens a user's file for reading. The open never waits on a named pipe (O_NONBLOCK), and a named
// pipe, socket or device is refused with special_file_refusal's text; a folder opens, for the
// caller to refuse. Other failures are the operating system's text.
framework::Result<framework::UniqueFd> open_for_reading(const std::string& path);

// Name, sniffed type, extension and size (following links) of `path`. A path whose metadata
// cannot be read fails with "File does not exist in the given path.".
framework::Result<domain::FileMetadata> get_file_metadata(const std::string& path);

// [width, height] from the image's header, the format taken from the extension. A path whose
// metadata cannot be read fails with "Image does not exist in the given path."; an unknown
// extension or a damaged header with the image library's text.
framework::Result<framework::U32Pair> get_image_dimension(const std::string& path);

// Copies the content of `from` onto `to`, with the permission bits of `from`: into a fresh
// partial file in the target's folder (partial_file.h), renamed over `to` once the copy is whole
// and on the disk, so that on any failure both files stay as they were and no partial file is
// left; success means the new content and its name have reached the disk. Partial files that
// killed copies left in that folder are removed first (tidy_partials). When `to` is a symbolic
// link, the file it points to is replaced and the link stays. The target's folder must be writable
// and hold both files until the rename. A source that is not a regular file fails before anything
// is written; `to` naming the same file as `from` (a link, another name, the same path) fails with
// a message of its own.
framework::Status copy_file(const std::string& from, const std::string& to);

// Removes the file, or the symbolic link itself; a folder is not removed.
framework::Status delete_file(const std::string& path);

// Creates the folder and every missing parent; an existing folder is no error.
framework::Status create_directory(const std::string& path);

}  // namespace lib::fs
