/*
 * Gives each HwEncoder its names and FFmpeg arguments by reading row `value` of a five-row table,
 * so the enum's numbers double as table indexes. from_id goes the other way, from text to value.
 * The argument builders switch on the value. quality_args first turns quality into one shared
 * level with quality_level, then shifts or inverts that level for each encoder.
 */
#include "lib/sys/gpu.h"

#include <array>

#include "text/ascii.h"

namespace lib::sys::gpu {
namespace {

struct Row {
  std::string_view codec_name;
  std::string_view ui_id;
  std::string_view label;
  bool is_hardware;
  std::string_view debug_name;
  std::string_view short_id;  // the second text from_id accepts besides the codec name
};

// Row i must describe enum value i (VideoToolbox 0 … Libx264 4), because both row() and from_id
// convert between index and value directly.
constexpr std::array<Row, 5> kRows{{
    {"h264_videotoolbox", "h264_videotoolbox", "Apple VideoToolbox (GPU)", true, "VideoToolbox",
     "videotoolbox"},
    {"h264_nvenc", "h264_nvenc", "NVIDIA NVENC (GPU)", true, "Nvenc", "nvenc"},
    {"h264_amf", "h264_amf", "AMD AMF (GPU)", true, "Amf", "amf"},
    {"h264_qsv", "h264_qsv", "Intel Quick Sync (GPU)", true, "Qsv", "qsv"},
    {"libx264", "cpu", "CPU (libx264)", false, "Libx264", "cpu"},
}};

const Row& row(HwEncoder::Value value) { return kRows[static_cast<std::size_t>(value)]; }

}  // namespace

std::optional<HwEncoder> HwEncoder::from_id(std::string_view id) {
  const std::string lowered = framework::ascii_lower(id);
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    // Both sides are compared in lowercase, so "NVENC" and "H264_Nvenc" match. The first matching
    // row wins. "cpu" is both the short id and the ui_id of Libx264.
    if (lowered == kRows[i].short_id || lowered == kRows[i].codec_name) {
      return HwEncoder(static_cast<Value>(i));
    }
  }
  return std::nullopt;
}

std::string_view HwEncoder::codec_name() const { return row(value_).codec_name; }
std::string_view HwEncoder::ui_id() const { return row(value_).ui_id; }
std::string_view HwEncoder::label() const { return row(value_).label; }
bool HwEncoder::is_hardware() const { return row(value_).is_hardware; }
std::string_view HwEncoder::debug_name() const { return row(value_).debug_name; }

// Integer division floors the result. For example, q=100 gives 36-12=24, q=50 gives 36-6=30, q=10
// gives 36-1=35, q=0 gives 36, and q=101 gives 28.
int quality_level(std::uint16_t quality) {
  if (quality > 100) return 28;
  return 36 - (3 * static_cast<int>(quality)) / 25;
}

std::vector<std::string> HwEncoder::quality_args(std::uint16_t quality) const {
  const int level = quality_level(quality);
  auto n = [](int v) { return std::to_string(v); };
  switch (value_) {
    case VideoToolbox:
      // This is the only inverted mapping: q=100 gives 74-24=50 and q=0 gives 38, so higher
      // quality means a higher value. The other encoders add an offset, so for them higher quality
      // means a lower value.
      return {"-q:v", n(74 - level)};
    case Nvenc:
      return {"-rc", "vbr_hq", "-cq", n(level + 4), "-b:v", "0"};
    case Amf:
      return {"-rc", "cqp", "-qp_i", n(level + 3), "-qp_p", n(level + 3), "-qp_b", n(level + 3)};
    case Qsv:
      return {"-global_quality", n(level + 3)};
    case Libx264:
      break;
  }
  // Libx264 leaves the switch and uses the level unchanged as its CRF, from 24 at q=100 to 36 at
  // q=0.
  return {"-crf", n(level)};
}

std::vector<std::string> HwEncoder::ironclad_extra_args() const {
  std::vector<std::string> args;
  switch (value_) {
    case VideoToolbox:
      args = {"-profile:v", "high", "-coder", "cabac"};
      break;
    case Nvenc:
      args = {"-tune", "hq", "-multipass", "qres", "-spatial-aq", "1", "-temporal-aq", "1"};
      break;
    case Amf:
      args = {"-enforce_hrd", "1", "-filler_data", "0", "-high_profile_tier", "1"};
      break;
    case Qsv:
      args = {"-look_ahead", "1", "-look_ahead_depth", "60"};
      break;
    case Libx264:
      args = {"-b:v", "0"};
      break;
  }
  // This tail is appended after the tuning arguments of all five encoders.
  args.insert(args.end(), {"-pix_fmt", "yuv420p", "-movflags", "+faststart"});
  return args;
}

std::vector<std::string> HwEncoder::ironclad_preset_args() const {
  switch (value_) {
    case VideoToolbox:
      return {"-realtime", "false"};
    case Nvenc:
      return {"-preset", "p7"};
    case Amf:
      return {"-quality", "quality"};
    case Qsv:
      return {"-preset", "veryslow"};
    case Libx264:
      break;
  }
  // Libx264 breaks out of the switch to reach this shared fallback.
  return {"-preset", "slow"};
}

std::vector<std::string> HwEncoder::thunderbolt_preset_args() const {
  switch (value_) {
    case VideoToolbox:
      return {"-realtime", "true"};
    case Nvenc:
      return {"-preset", "p4"};
    case Amf:
      return {"-quality", "speed"};
    case Qsv:
      return {"-preset", "veryfast"};
    case Libx264:
      break;
  }
  // Libx264 gets no preset arguments here, so FFmpeg's own default applies.
  return {};
}

}  // namespace lib::sys::gpu
