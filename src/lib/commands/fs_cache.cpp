/*
 * Empties the assets folder that the video runner names, so a runner that cannot be built stops
 * the command before anything is deleted.
 */
#include "lib/commands/fs.h"
#include "lib/ffmpeg/runner.h"
#include "lib/fs/fs.h"

namespace lib::commands {

framework::Status delete_cache(const framework::AppHandle& app) {
  auto runner = ffmpeg::FFMPEG::create(app);
  if (!runner) return framework::fail(runner.error());
  // The age of 0 is the no-age-limit sweep that the header describes.
  auto deleted = fs::delete_stale_files(runner->get_asset_dir(), 0);
  if (!deleted) return framework::fail(deleted.error());
  return {};
}

}  // namespace lib::commands
