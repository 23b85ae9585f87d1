/*
 * Builds the FFmpeg runner and picks encoders. create tests the sidecar service, reads the cached
 * default encoder only when that test works, then makes the command the runner keeps.
 * resolve_encoder narrows a request's preferred id to a candidate, and probe_or_cpu's live probe
 * on a fresh sidecar command has the last word.
 */
#include "lib/ffmpeg/runner.h"

#include "framework/core/log.h"
#include "framework/services/shell.h"
#include "lib/ffmpeg/display_path.h"
#include "lib/ffmpeg/quoted.h"
#include "lib/fs/data_dir.h"
#include "lib/sys/gpu_detection.h"
#include "text/ascii.h"
#include "text/white_space.h"

namespace lib::ffmpeg {

using sys::gpu::HwEncoder;

namespace {

spdlog::logger& ffmpeg_log() {
  static const auto logger = framework::log::get("lib::ffmpeg");
  return *logger;
}

framework::Result<framework::Command> new_sidecar(const framework::AppHandle& app) {
  auto* shell = app.try_state<framework::services::Shell>();
  if (shell == nullptr) return framework::fail("the child-process service is not registered");
  return shell->sidecar(sys::gpu::kFfmpegSidecar);
}

bool is_auto(std::string_view text) { return framework::ascii_iequals(text, "auto"); }

}  // namespace

framework::Result<FFMPEG> FFMPEG::create(const framework::AppHandle& app) {
  // The first command is only a test of the service: it decides whether the encoder caches
  // may be initialised, which needs a working command too.
  HwEncoder default_encoder = HwEncoder::Libx264;
  // When the test fails, cached_encoder is skipped and the default stays Libx264.
  if (new_sidecar(app)) {
    if (auto cached = sys::gpu::cached_encoder(app)) default_encoder = *cached;
  }
  auto command = new_sidecar(app);
  if (!command) return framework::fail("[ffmpeg-sidecar]: " + quote_literal(command.error()));

  auto data_dir = fs::app_data_dir(app);
  if (!data_dir) return framework::fail("Application app directory is not setup correctly.");
  return FFMPEG(app, std::move(*command), fs::assets_dir(*data_dir), default_encoder);
}

std::string FFMPEG::get_asset_dir() const { return display_path(asset_dir_); }

HwEncoder FFMPEG::probe_or_cpu(HwEncoder encoder) {
  if (encoder == HwEncoder::Libx264) return HwEncoder::Libx264;
  auto probe = new_sidecar(app_handle_);
  // A sidecar that cannot be created counts as a failed probe.
  if (probe && sys::gpu::encoder_works(std::move(*probe), encoder.codec_name())) return encoder;
  ffmpeg_log().warn("Requested encoder {} failed live probe. Falling back to CPU.", encoder);
  return HwEncoder::Libx264;
}

std::pair<HwEncoder, bool> FFMPEG::resolve_encoder(const std::optional<std::string>& preferred) {
  HwEncoder candidate = default_encoder_;
  bool hardware_request = false;
  if (preferred) {
    const std::string_view id = framework::trim_white_space(*preferred);
    // Blank ids, "auto" in any case and unknown ids keep the default and are no hardware request;
    // Libx264 by name replaces the default.
    if (!id.empty() && !is_auto(id)) {
      if (const auto known = HwEncoder::from_id(id)) {
        if (*known == HwEncoder::Libx264) {
          candidate = HwEncoder::Libx264;
        } else {
          hardware_request = true;
          const auto available = sys::gpu::cached_available_encoders(app_handle_);
          bool found = false;
          if (available) {
            for (const HwEncoder e : *available) found = found || e == *known;
          }
          // A hardware id missing from the cached list, or a list that could not be read, keeps
          // the default but still counts as a hardware request.
          if (found) candidate = *known;
        }
      }
    }
  }
  const HwEncoder chosen = probe_or_cpu(candidate);
  // True only for a hardware request ending on Libx264, e.g. a listed encoder whose probe fails,
  // or an unlisted one while the default is Libx264.
  return {chosen, hardware_request && chosen == HwEncoder::Libx264};
}

}  // namespace lib::ffmpeg
