#pragma once
// Revealing a path in the desktop's file manager.
#include <string>

#include "framework/core/app.h"
#include "framework/core/result.h"

namespace lib::commands {

// The programs the reveal starts, looked up on PATH by default. Tests register their own in the
// application's managed state to see the argument vectors without a desktop.
struct FileManagerPrograms {
  std::string gdbus = "gdbus";
  std::string xdg_open = "xdg-open";
};

// Opens a folder with xdg-open, or reveals a file (or a missing path) through the desktop's
// org.freedesktop.FileManager1.ShowItems over D-Bus, falling back to opening the file's folder
// when no file manager answers. Runs on the calling (main) thread and replies as soon as one
// process has started: the fallback is started from a waiter task on the pool, never here.
// Fails with the operating system's text when nothing could be started.
framework::Status show_item_in_file_manager(const framework::AppHandle& app, std::string path);

}  // namespace lib::commands
