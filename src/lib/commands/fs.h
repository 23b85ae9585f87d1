#pragma once
// File commands of the interface, and the cache clean-up.
#include <string>

#include "framework/core/app.h"
#include "framework/core/invocation.h"
#include "lib/domain/records.h"

namespace lib::commands {

framework::Result<domain::FileMetadata> get_file_metadata(const framework::AppHandle& app,
                                                          std::string file_path);
framework::Result<framework::U32Pair> get_image_dimension(const framework::AppHandle& app,
                                                          std::string image_path);
framework::Status move_file(const framework::AppHandle& app, std::string from, std::string to);
framework::Status delete_file(const framework::AppHandle& app, std::string path);
framework::Status create_directory(const framework::AppHandle& app, std::string path);
framework::Status delete_cache(const framework::AppHandle& app);

}  // namespace lib::commands
