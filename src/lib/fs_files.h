#pragma once
// The file work of the file commands: metadata, image dimensions, copy, delete and create.
//
// Every function is synchronous and blocks the calling thread on the file system; the commands
// decide which of them go to the blocking pool. Failures are the operating system's text unless
// a fixed message is named.
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/invocation.h"
#include "framework/core/result.h"
#include "lib/domain/records.h"

namespace lib::fs {

// The last component of a path ("clip.mov" of "/a/clip.mov"; trailing slashes are ignored); none
// for a path that ends in "..", is "." or "/", or is empty.
std::optional<std::string> file_name_of(std::string_view path);
// The text after the last dot of a file name, case kept; "" for "name."; none when the name has
// no dot or its only dot is the first character (".profile").
std::optional<std::string> extension_of(std::string_view file_name);

// Name, sniffed type, extension and size (following links) of `path`. A path whose metadata
// cannot be read fails with "File does not exist in the given path.".
framework::Result<domain::FileMetadata> get_file_metadata(const std::string& path);

// [width, height] from the image's header, the format taken from the extension. A path whose
// metadata cannot be read fails with "Image does not exist in the given path."; an unknown
// extension or a damaged header with the image library's text.
framework::Result<framework::U32Pair> get_image_dimension(const std::string& path);

// Copies the content of `from` onto `to`, creating it or truncating and rewriting it, with the
// permission bits of `from`. A source that is not a regular file fails before `to` is touched;
// `to` naming the same file as `from` (a link, the same path) changes nothing.
framework::Status copy_file(const std::string& from, const std::string& to);

// Removes the file, or the symbolic link itself; a folder is not removed.
framework::Status delete_file(const std::string& path);

// Creates the folder and every missing parent; an existing folder is no error.
framework::Status create_directory(const std::string& path);

}  // namespace lib::fs
