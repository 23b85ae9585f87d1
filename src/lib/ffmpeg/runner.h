#pragma once
// FFMPEG, the FFmpeg runner: built from the application handle for one command, it holds the
// sidecar command of that command's job, the `assets` directory and the default encoder. One
// runner serves one command and starts its command at most once; it is not shared between
// threads. Its operations block the calling task (a live probe, the job itself).

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "framework/core/app.h"
#include "framework/core/command.h"
#include "framework/core/result.h"
#include "lib/domain/records.h"
#include "lib/domain/requests.h"
#include "lib/ffmpeg/cancel_watch.h"
#include "lib/sys/gpu.h"

namespace lib::ffmpeg {

// How a supervised FFmpeg run ended.
struct Cancelled {};
struct Failed {
  std::string message;
};
struct Finished {};
using ChildOutcome = std::variant<Cancelled, Failed, Finished>;

class FFMPEG {
 public:
  // Fails with "[ffmpeg-sidecar]: " and the service's error text quoted, or with
  // "Application app directory is not setup correctly.". The first runner of the process runs
  // the encoder detection and waits for it.
  static framework::Result<FFMPEG> create(const framework::AppHandle& app);

  // The `assets` directory as text; parts that are not valid UTF-8 become U+FFFD.
  std::string get_asset_dir() const;

  // The encoder for a request's preferred id, and whether an explicit hardware request fell
  // back to the CPU. Never fails; may run one live probe.
  std::pair<sys::gpu::HwEncoder, bool> resolve_encoder(const std::optional<std::string>& preferred);
  // The encoder when its live probe works, else Libx264 (which is returned without a probe).
  sys::gpu::HwEncoder probe_or_cpu(sys::gpu::HwEncoder encoder);

  // The compression run: validates, names the output, resolves the encoder, builds the
  // argument vector and supervises FFmpeg. The run's identifier is the one `cancel` listens
  // for; fails with "CANCELLED" after a matching request, heard before FFmpeg started or while
  // it ran. Succeeds only when the output file is there.
  framework::Result<domain::VideoCompressionResult> compress_video(
      const domain::CompressVideoRequest& request, CancelWatch& cancel);
  framework::Result<domain::VideoInfo> get_video_info(const std::string& video_path);
  framework::Result<domain::VideoThumbnail> generate_video_thumbnail(const std::string& video_path);

  // Starts FFmpeg with `args` appended, forwards its progress as "VideoCompressionProgress"
  // events (tagged with the watch's identifier) through the window `main`, kills it on a
  // matching cancel request or when the window is destroyed, and reports how it ended. A request
  // heard before the start gives Cancelled without starting FFmpeg. Returns once FFmpeg has been
  // reaped; the watch has stopped listening by then.
  ChildOutcome run_child(const std::vector<std::string>& args, CancelWatch& cancel,
                         const std::string& file_name);

 private:
  // Starts the command as configured and checks that the window `main` exists; without it
  // the child is killed and the call fails with "Could not attach to main window".
  framework::Result<std::shared_ptr<framework::SharedChild>> spawn_attached();

  FFMPEG(framework::AppHandle app, framework::Command command, std::filesystem::path asset_dir,
         sys::gpu::HwEncoder default_encoder)
      : app_handle_(std::move(app)),
        ffmpeg_command_(std::move(command)),
        asset_dir_(std::move(asset_dir)),
        default_encoder_(default_encoder) {}

  framework::AppHandle app_handle_;
  framework::Command ffmpeg_command_;
  std::filesystem::path asset_dir_;
  sys::gpu::HwEncoder default_encoder_;
};

}  // namespace lib::ffmpeg
