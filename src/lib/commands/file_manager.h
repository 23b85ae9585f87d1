#pragma once
// Revealing a path in the desktop's file manager.
#include <string>

#include "framework/core/app.h"
#include "framework/core/result.h"

namespace lib::commands {

// Runs on the calling (main) thread; starts the helper process and does not wait for it.
framework::Status show_item_in_file_manager(const framework::AppHandle& app, std::string path);

}  // namespace lib::commands
