#include "lib/commands/ffmpeg.h"

#include "framework/core/log.h"
#include "framework/services/shell.h"
#include "lib/domain/ids.h"
#include "lib/ffmpeg/cancel_watch.h"
#include "lib/ffmpeg/runner.h"
#include "lib/fs/stale_sweep.h"
#include "lib/sys/gpu_detection.h"

namespace lib::commands {

namespace {
constexpr std::uint64_t kStaleAfterMs = 86'400'000;  // 24 hours
}

framework::Result<domain::VideoCompressionResult> compress_video(
    const framework::AppHandle& app, domain::CompressVideoRequest request) {
  // Heard from here on: the first runner of the process waits for the encoder detection, and the
  // sweep can take seconds in a full folder, long enough for the interface to give the run up.
  ffmpeg::CancelWatch cancel(
      app, request.video_id ? *request.video_id : domain::new_job_id(domain::kThumbnailIdLength));
  auto runner = ffmpeg::FFMPEG::create(app);
  if (!runner) return framework::fail(runner.error());
  // A failed sweep (a missing assets folder, say) must not stop the job.
  if (auto deleted = fs::delete_stale_files(runner->get_asset_dir(), kStaleAfterMs)) {
    framework::log::get("lib::commands::ffmpeg")
        ->debug("[main] Stale files deleted. Number of deleted files = {}", deleted->size());
  }
  return runner->compress_video(request, cancel);
}

framework::Result<domain::VideoInfo> get_video_info(const framework::AppHandle& app,
                                                    std::string video_path) {
  auto runner = ffmpeg::FFMPEG::create(app);
  if (!runner) return framework::fail(runner.error());
  return runner->get_video_info(video_path);
}

framework::Result<domain::VideoThumbnail> generate_video_thumbnail(const framework::AppHandle& app,
                                                                   std::string video_path) {
  auto runner = ffmpeg::FFMPEG::create(app);
  if (!runner) return framework::fail(runner.error());
  return runner->generate_video_thumbnail(video_path);
}

framework::Result<std::vector<domain::EncoderOption>> get_available_video_encoders(
    const framework::AppHandle& app) {
  std::vector<sys::gpu::HwEncoder> encoders{sys::gpu::HwEncoder::Libx264};
  // Without a sidecar command no detection runs and the cache stays unset for a later call.
  auto* shell = app.try_state<framework::services::Shell>();
  if (shell != nullptr && shell->sidecar(sys::gpu::kFfmpegSidecar)) {
    if (auto cached = sys::gpu::cached_available_encoders(app)) encoders = std::move(*cached);
  }
  std::vector<domain::EncoderOption> options;
  options.reserve(encoders.size());
  for (const auto encoder : encoders) options.push_back(sys::gpu::to_encoder_option(encoder));
  return options;
}

}  // namespace lib::commands
