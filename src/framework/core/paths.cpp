/*
 * Each folder comes from an XDG variable when it holds an absolute path, and otherwise from HOME
 * with a fixed suffix. The app folders append the identifier to those, and any failure is passed
 * through unchanged.
 */
#include "framework/core/paths.h"

#include <cstdlib>

#include "framework/core/errors.h"

namespace framework::paths {

namespace {

Result<std::filesystem::path> xdg_dir(const char* variable, const char* home_suffix) {
  if (const char* v = std::getenv(variable); v != nullptr && v[0] == '/') {
    return std::filesystem::path(v);
  }
  // An unset or empty HOME leaves no fallback and gives the unknown-path error.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / home_suffix;
  }
  return fail(kUnknownPathError);
}

}  // namespace

Result<std::filesystem::path> data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }
Result<std::filesystem::path> config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

Result<std::filesystem::path> app_data_dir() {
  auto dir = data_dir();
  if (!dir) return dir;
  return *dir / kAppIdentifier;
}
Result<std::filesystem::path> app_config_dir() {
  auto dir = config_dir();
  if (!dir) return dir;
  return *dir / kAppIdentifier;
}

}  // namespace framework::paths
