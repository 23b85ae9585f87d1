#include "lib/ffmpeg/arguments.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace lib::ffmpeg {

bool is_supported_extension(std::string_view extension) {
  static constexpr std::array<std::string_view, 5> kExtensions{"mp4", "mov", "avi", "mkv", "webm"};
  for (const auto known : kExtensions) {
    if (extension == known) return true;
  }
  return false;
}

bool is_valid_fps(std::string_view fps) {
  const auto digits = [](std::string_view part) {
    return !part.empty() &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const auto point = fps.find('.');
  if (!digits(fps.substr(0, point))) return false;
  if (point != std::string_view::npos && !digits(fps.substr(point + 1))) return false;
  double value = 0;
  const auto [end, ec] = std::from_chars(fps.data(), fps.data() + fps.size(), value);
  // A text of digits only fails to convert when it is too large for a double.
  if (ec != std::errc() || end != fps.data() + fps.size()) return false;
  return value > 0 && value <= kMaxFps;
}

bool are_valid_dimensions(const std::array<std::uint32_t, 2>& dimensions) {
  return dimensions[0] <= kMaxDimension && dimensions[1] <= kMaxDimension;
}

Preset preset_from_name(const std::optional<std::string>& preset_name) {
  if (!preset_name) return Preset::None;
  return *preset_name == "thunderbolt" ? Preset::Thunderbolt : Preset::Ironclad;
}

std::vector<std::string> input_args(std::string_view video_path) {
  return {"-format_whitelist",
          std::string(kDemuxerWhitelist),
          "-protocol_whitelist",
          std::string(kProtocolWhitelist),
          "-i",
          std::string(video_path)};
}

std::vector<std::string> job_input_args(std::string_view video_path) {
  std::vector<std::string> v{"-discard:v", "all", "-discard:V", "none"};
  const auto input = input_args(video_path);
  v.insert(v.end(), input.begin(), input.end());
  return v;
}

std::vector<std::string> compression_args(const CompressionArgs& a) {
  std::vector<std::string> v = job_input_args(a.video_path);
  const auto append = [&v](const std::vector<std::string>& more) {
    v.insert(v.end(), more.begin(), more.end());
  };
  append({"-hide_banner", "-progress", "-", "-nostats", "-loglevel", "error"});

  const std::vector<std::string> codec{"-c:v", std::string(a.encoder.codec_name())};
  switch (a.preset) {
    case Preset::None:
      append(codec);
      append(a.encoder.quality_args(a.quality));
      // Converting keeps the picture, not the pixel format: a 10-bit or 4:4:4 source would
      // otherwise give High 10 or High 4:4:4 H.264 (VP9 profile 1 or 2), which many players and
      // phones refuse. The presets ask for the same in their tuning arguments.
      append({"-pix_fmt", "yuv420p"});
      break;
    case Preset::Thunderbolt:
      append(a.encoder.ironclad_extra_args());
      append(codec);
      append(a.encoder.quality_args(a.quality));
      append(a.encoder.thunderbolt_preset_args());
      break;
    case Preset::Ironclad:
      append(a.encoder.ironclad_extra_args());
      append(codec);
      append(a.encoder.ironclad_preset_args());
      append(a.encoder.quality_args(a.quality));
      break;
  }

  append({"-vf", a.filter_chain});
  if (a.fps) append({"-r", *a.fps});
  if (a.extension == "webm") append({"-c:v", "libvpx-vp9"});
  if (a.mute) v.emplace_back("-an");
  append({a.output_path, "-y"});
  return v;
}

std::vector<std::string> video_info_args(std::string_view video_path) {
  std::vector<std::string> v = input_args(video_path);
  v.emplace_back("-hide_banner");
  return v;
}

std::vector<std::string> thumbnail_args(std::string_view video_path, std::string_view output_path) {
  std::vector<std::string> v = job_input_args(video_path);
  // "-update 1": the image writer takes its output name as it stands. Without it a "%d" in the
  // path (in the user's data folder, say) is expanded as a frame-number pattern.
  v.insert(v.end(),
           {"-ss", "00:00:01.00", "-vframes", "1", "-update", "1", std::string(output_path), "-y"});
  return v;
}

}  // namespace lib::ffmpeg
