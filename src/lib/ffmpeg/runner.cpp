#include "lib/ffmpeg/runner.h"

#include <array>

#include "framework/core/log.h"
#include "framework/core/utf8.h"
#include "framework/services/shell.h"
#include "lib/ffmpeg/filters.h"
#include "lib/ffmpeg/quoted.h"
#include "lib/fs/data_dir.h"
#include "lib/sys/gpu_detection.h"
#include "text/ascii.h"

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

// Length of the White_Space character that ends (or starts) `text`, 0 when there is none.
std::size_t white_space_at(std::string_view text, bool at_end) {
  static constexpr std::array<std::string_view, 25> kWhiteSpace{
      "\t",           "\n",           "\v",
      "\f",           "\r",           " ",
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80",
      "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
      "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
      "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
      "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
      "\xE3\x80\x80"};
  for (const auto ws : kWhiteSpace) {
    if (at_end ? text.ends_with(ws) : text.starts_with(ws)) return ws.size();
  }
  return 0;
}

bool is_auto(std::string_view text) { return framework::ascii_iequals(text, "auto"); }

}  // namespace

std::string display_path(const std::filesystem::path& path) {
  return framework::utf8::lossy(path.native());
}

std::string_view trim_white_space(std::string_view text) {
  while (std::size_t n = white_space_at(text, false)) text.remove_prefix(n);
  while (std::size_t n = white_space_at(text, true)) text.remove_suffix(n);
  return text;
}

framework::Result<FFMPEG> FFMPEG::create(const framework::AppHandle& app) {
  // The first command is only a test of the service: it decides whether the encoder caches
  // may be initialised, which needs a working command too.
  HwEncoder default_encoder = HwEncoder::Libx264;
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
  if (probe && sys::gpu::encoder_works(std::move(*probe), encoder.codec_name())) return encoder;
  ffmpeg_log().warn("Requested encoder {} failed live probe. Falling back to CPU.", encoder);
  return HwEncoder::Libx264;
}

std::pair<HwEncoder, bool> FFMPEG::resolve_encoder(const std::optional<std::string>& preferred) {
  HwEncoder candidate = default_encoder_;
  bool hardware_request = false;
  if (preferred) {
    const std::string_view id = trim_white_space(*preferred);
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
          if (found) candidate = *known;
        }
      }
    }
  }
  const HwEncoder chosen = probe_or_cpu(candidate);
  return {chosen, hardware_request && chosen == HwEncoder::Libx264};
}

std::string FFMPEG::build_ffmpeg_filters(const framework::Json& transforms_history) {
  return lib::ffmpeg::build_ffmpeg_filters(transforms_history);
}

}  // namespace lib::ffmpeg
