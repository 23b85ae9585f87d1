#pragma once
// The back end's data directories: the application data directory and, inside it, the `assets`
// directory that every generated file goes into (video outputs, thumbnails, image results and
// their working files).
//
// setup_app_data_dir runs once, in the start-up hook. The others read only the environment and
// may run on any thread; make_assets_dir blocks the caller on the file system.

#include <filesystem>
#include <string>

#include "framework/core/result.h"

namespace framework {
class AppHandle;
}

namespace lib::fs {

// The application data directory: the registered path resolver's, else the platform's. Fails
// with "unknown path" when there is no per-user data location.
framework::Result<std::filesystem::path> app_data_dir(const framework::AppHandle& app);

// The `assets` directory of `data_dir` as text: the display form of `data_dir` (parts that are
// not valid UTF-8 become U+FFFD) and "/assets". The outputs are named by this text and replied
// to the interface in it, so every part that writes, sweeps or creates the folder uses it, and
// they all reach the same folder. Nothing is created.
std::string assets_dir(const std::filesystem::path& data_dir);

// Creates the `assets` directory of `data_dir` with every missing parent (an existing folder is
// no error) and returns its text. Fails with the operating system's text.
framework::Result<std::string> make_assets_dir(const std::filesystem::path& data_dir);

// Opens the application data directory (and everything below it) to the file-system service's
// scope and creates its `assets` directory. Returns the application data directory. Fails with
// "unknown path" when there is no per-user data location, or with the operating system's text
// when `assets` cannot be created.
framework::Result<std::filesystem::path> setup_app_data_dir(const framework::AppHandle& app);

}  // namespace lib::fs
