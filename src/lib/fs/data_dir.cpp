/*
 * Resolves the application data directory, preferring a PathResolver registered in the app's state
 * over the platform default, and derives the text of its `assets` folder. setup_app_data_dir
 * chains these steps: it resolves the directory, opens it recursively to the FsScope when one is
 * registered, then creates `assets`.
 */
#include "lib/fs/data_dir.h"

#include "framework/core/app.h"
#include "framework/core/errors.h"
#include "framework/core/paths.h"
#include "framework/core/scope.h"
#include "framework/core/utf8.h"
#include "lib/fs/files.h"

namespace lib::fs {

framework::Result<std::filesystem::path> app_data_dir(const framework::AppHandle& app) {
  if (const auto* resolver = app.try_state<framework::PathResolver>())
    return resolver->app_data_dir();
  return framework::paths::app_data_dir();
}

std::string assets_dir(const std::filesystem::path& data_dir) {
  return framework::utf8::lossy(data_dir.native()) + "/assets";
}

framework::Result<std::string> make_assets_dir(const std::filesystem::path& data_dir) {
  std::string assets = assets_dir(data_dir);
  if (auto made = create_directory(assets); !made) return framework::fail(made.error());
  return assets;
}

framework::Result<std::filesystem::path> setup_app_data_dir(const framework::AppHandle& app) {
  auto dir = app_data_dir(app);
  // The resolver's own error text is dropped here, so every failure to resolve reaches the caller
  // as kUnknownPathError.
  if (!dir) return framework::fail(std::string(framework::kUnknownPathError));
  // With no FsScope in the app's state this step is skipped without error.
  if (auto* scope = app.try_state<framework::FsScope>())
    scope->allow_directory(*dir, /*recursive=*/true);
  if (auto made = make_assets_dir(*dir); !made) return framework::fail(made.error());
  return *dir;
}

}  // namespace lib::fs
