#pragma once
// File commands of the interface, and the cache clean-up.
#include <string>

#include "framework/core/app.h"
#include "framework/core/invocation.h"
#include "lib/domain/records.h"

namespace lib::commands {

// Nothing here sweeps but delete_cache. Failures are the file work's (lib/fs/files.h).

// Blocks the calling task on the file system; fails with "File does not exist in the given path.".
framework::Result<domain::FileMetadata> get_file_metadata(const framework::AppHandle& app,
                                                          std::string file_path);
// Blocks the calling task on reading the image's header; fails as fs::get_image_dimension.
framework::Result<framework::U32Pair> get_image_dimension(const framework::AppHandle& app,
                                                          std::string image_path);
// A copy then a delete on the blocking pool, waited for; a file moved onto itself is left as it
// is. A failed copy leaves both files as they were.
framework::Status move_file(const framework::AppHandle& app, std::string from, std::string to);
// On the blocking pool, waited for: removes the file or the link itself, never a folder.
framework::Status delete_file(const framework::AppHandle& app, std::string path);
// On the blocking pool, waited for: the folder and its missing parents; an existing one is no
// error.
framework::Status create_directory(const framework::AppHandle& app, std::string path);
// Sweeps the assets directory with no age limit in the calling task, blocking it (the outputs of
// running jobs, links and files without a birth time stay); fails with the runner's construction
// message or the sweep's first failure, files removed before it staying removed.
framework::Status delete_cache(const framework::AppHandle& app);

}  // namespace lib::commands
