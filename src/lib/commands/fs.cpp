#include "lib/commands/fs.h"

#include <sys/stat.h>

#include <type_traits>

#include "lib/ffmpeg/runner.h"
#include "lib/fs/files.h"
#include "lib/fs/stale_sweep.h"

namespace lib::commands {

namespace {

// Runs one blocking file-system call on the pool's blocking threads and waits for it.
template <class F>
auto on_blocking_pool(const framework::AppHandle& app, F&& call) -> std::invoke_result_t<F> {
  auto done = app.runtime().run_blocking(std::forward<F>(call));
  if (!done) return framework::fail(done.error());
  return std::move(*done);
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

framework::Result<domain::FileMetadata> get_file_metadata(const framework::AppHandle&,
                                                          std::string file_path) {
  return fs::get_file_metadata(file_path);
}

framework::Result<framework::U32Pair> get_image_dimension(const framework::AppHandle&,
                                                          std::string image_path) {
  return fs::get_image_dimension(image_path);
}

// Always a copy followed by a delete, never a rename, so that it also works across volumes.
framework::Status move_file(const framework::AppHandle& app, std::string from, std::string to) {
  // A file moved onto itself (the same path, or a link to it) stays as it is: deleting `from`
  // after the copy would delete it.
  auto moved_onto_itself = on_blocking_pool(app, [&]() -> framework::Result<bool> {
    if (same_file(from, to)) return true;
    if (auto copied = fs::copy_file(from, to); !copied) return framework::fail(copied.error());
    return false;
  });
  if (!moved_onto_itself) return framework::fail(moved_onto_itself.error());
  if (*moved_onto_itself) return {};
  return on_blocking_pool(app, [&] { return fs::delete_file(from); });
}

framework::Status delete_file(const framework::AppHandle& app, std::string path) {
  return on_blocking_pool(app, [&] { return fs::delete_file(path); });
}

framework::Status create_directory(const framework::AppHandle& app, std::string path) {
  return on_blocking_pool(app, [&] { return fs::create_directory(path); });
}

// The runner names the `assets` folder, so the cache fails with its errors when the sidecar
// cannot be resolved.
framework::Status delete_cache(const framework::AppHandle& app) {
  auto runner = ffmpeg::FFMPEG::create(app);
  if (!runner) return framework::fail(runner.error());
  auto deleted = fs::delete_stale_files(runner->get_asset_dir(), 0);
  if (!deleted) return framework::fail(deleted.error());
  return {};
}

}  // namespace lib::commands
