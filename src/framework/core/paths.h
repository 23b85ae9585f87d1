#pragma once
// Per-user folders of the application, following the XDG base-directory rules.
#include <filesystem>

#include "framework/core/result.h"

namespace framework {

inline constexpr const char* kAppIdentifier = "com.vorthanex.app";

namespace paths {
// $XDG_DATA_HOME, else $HOME/.local/share; "unknown path" when neither names a folder.
// Relative XDG values are ignored, as the XDG rules say.
Result<std::filesystem::path> data_dir();
// $XDG_CONFIG_HOME, else $HOME/.config.
Result<std::filesystem::path> config_dir();
// data_dir() / config_dir() joined with the application identifier.
Result<std::filesystem::path> app_data_dir();
Result<std::filesystem::path> app_config_dir();
}  // namespace paths

// The path resolver in managed state; stateless, reads the environment on every call.
struct PathResolver {
  Result<std::filesystem::path> app_data_dir() const { return paths::app_data_dir(); }
  Result<std::filesystem::path> app_config_dir() const { return paths::app_config_dir(); }
};

}  // namespace framework
