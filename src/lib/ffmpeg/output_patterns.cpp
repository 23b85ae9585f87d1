#include "lib/ffmpeg/output_patterns.h"

#include <charconv>
#include <limits>

#include "framework/core/utf8.h"

namespace lib::ffmpeg {
namespace {

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<float> parse_f32(std::string_view text) {
  float value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (end != last || text.empty()) return std::nullopt;
  if (ec == std::errc()) return value;
  if (ec != std::errc::result_out_of_range) return std::nullopt;
  // Out of range: overflow when a non-zero digit stands before the point, underflow otherwise.
  for (const char c : text) {
    if (c == '.') break;
    if (c >= '1' && c <= '9') return std::numeric_limits<float>::infinity();
  }
  return 0.0f;
}

std::expected<OutTimeMatcher, std::string> OutTimeMatcher::compile() {
  auto regex = Regex::compile(kOutTimePattern);
  if (!regex) return std::unexpected(regex.error());
  return OutTimeMatcher(std::move(*regex));
}

std::optional<std::string> OutTimeMatcher::find(std::string_view line) {
  if (!regex_.find(line)) return std::nullopt;
  return std::string(regex_.group("out_time").value_or(""));
}

std::expected<VideoInfoScanner, std::string> VideoInfoScanner::compile() {
  auto duration = Regex::compile(kDurationPattern);
  if (!duration) return std::unexpected(duration.error());
  auto frame_size = Regex::compile(kFrameSizePattern);
  if (!frame_size) return std::unexpected(frame_size.error());
  auto frame_rate = Regex::compile(kFrameRatePattern);
  if (!frame_rate) return std::unexpected(frame_rate.error());
  return VideoInfoScanner(std::move(*duration), std::move(*frame_size), std::move(*frame_rate));
}

bool VideoInfoScanner::feed(std::string_view line) {
  if (!info_.duration && duration_.find(line)) {
    info_.duration = std::string(duration_.group("duration").value_or(""));
  }
  if (!info_.dimensions && frame_size_.find(line)) {
    const auto width = parse_u32(frame_size_.group("width").value_or(""));
    const auto height = parse_u32(frame_size_.group("height").value_or(""));
    if (width && height) info_.dimensions = std::array{*width, *height};
  }
  if (!info_.fps && frame_rate_.find(line)) {
    info_.fps = parse_f32(frame_rate_.group("fps").value_or(""));
  }
  return info_.complete();
}

void VideoInfoScanner::scan(framework::LineReader& reader) {
  while (auto line = reader.read_line()) {
    if (!framework::utf8::is_valid(*line)) return;
    if (feed(*line)) return;
  }
}

}  // namespace lib::ffmpeg
