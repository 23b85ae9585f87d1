/*
 * Reads FFmpeg's text output. OutTimeMatcher takes the out_time value from a progress line.
 * VideoInfoScanner takes a description line by line: it keeps the input's duration and, for each
 * video stream, its size, rate and default mark, and whether a display matrix turns it a quarter
 * turn. Each compile() builds its regexes and fails with the first regex error. info() picks one
 * stream and swaps its sides when that stream is turned.
 */
#include "lib/ffmpeg/output_patterns.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "framework/core/utf8.h"

namespace lib::ffmpeg {
namespace {

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text, a sign or a value above 4294967295 gives nullopt.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<float> parse_f32(std::string_view text) {
  float value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  // Fixed format only: in "1e3" only the "1" is read, so the check below refuses the whole text.
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  // An empty text, or anything left after the number, is refused.
  if (end != last || text.empty()) return std::nullopt;
  if (ec == std::errc()) return value;
  if (ec != std::errc::result_out_of_range) return std::nullopt;
  // Out of range: overflow when a non-zero digit stands before the point, underflow otherwise.
  for (const char c : text) {
    if (c == '.') break;
    // For example, an integer part of fifty digits gives infinity, while "0.000...01" far below
    // the smallest float gives 0.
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

namespace {

std::size_t indent_of(std::string_view line) {
  const auto first = line.find_first_not_of(' ');
  return first == std::string_view::npos ? line.size() : first;
}

constexpr std::string_view kRotationPrefix = "displaymatrix: rotation of ";
constexpr std::string_view kRotationSuffix = " degrees";

std::optional<double> parse_degrees(std::string_view text) {
  double value = 0;
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(text.data(), last, value, std::chars_format::fixed);
  if (ec != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

bool is_quarter_turn(double printed_degrees) {
  // FFmpeg turns by the negated, rounded angle brought into [0, 360).
  double theta = -std::round(printed_degrees);
  // Brings the whole angle into [0, 360): a printed 90 gives theta -90, then floor(-89.1/360) = -1
  // makes it 270; a printed -90 gives 90.
  theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
  // theta is whole, so only exactly 90 or 270 passes.
  return std::fabs(theta - 90) < 1.0 || std::fabs(theta - 270) < 1.0;
}

bool VideoInfoScanner::in_metadata_block(std::string_view line) const {
  // A line is inside a metadata block only while it is indented deeper than the block's
  // "Metadata:" line; feed skips such lines, so a tag value cannot pass for a stream or a
  // duration.
  return metadata_indent_ && indent_of(line) > *metadata_indent_;
}

void VideoInfoScanner::feed(std::string_view line) {
  if (in_metadata_block(line)) return;
  // Any line that is not deeper ends the block.
  metadata_indent_.reset();
  const std::size_t indent = indent_of(line);
  const std::string_view content = line.substr(indent);
  if (content == "Metadata:") {
    metadata_indent_ = indent;
  } else if (content.starts_with("Duration: ")) {
    // The input's own line comes before its streams; a chapter or stream has none.
    if (!duration_value_ && !seen_stream_ && duration_.find(line)) {
      duration_value_ = std::string(duration_.group("duration").value_or(""));
    }
  } else if (content.starts_with("Stream #")) {
    read_stream_line(line);
  } else if (in_video_stream_ && content.starts_with(kRotationPrefix) &&
             content.ends_with(kRotationSuffix)) {
    const auto degrees = parse_degrees(content.substr(
        kRotationPrefix.size(), content.size() - kRotationPrefix.size() - kRotationSuffix.size()));
    // in_video_stream_ is set only after a push, so back() is the current video stream.
    if (degrees) video_streams_.back().quarter_turn = is_quarter_turn(*degrees);
  }
}

void VideoInfoScanner::read_stream_line(std::string_view line) {
  seen_stream_ = true;
  in_video_stream_ = false;
  // Audio, subtitle and data streams have cleared in_video_stream_ above, so a display matrix
  // after them changes nothing.
  if (line.find(": Video: ") == std::string_view::npos) return;
  // An attached picture, such as a cover image, is not counted as a video stream.
  if (line.find("(attached pic)") != std::string_view::npos) return;
  VideoStream stream;
  if (frame_size_.find(line)) {
    const auto width = parse_u32(frame_size_.group("width").value_or(""));
    const auto height = parse_u32(frame_size_.group("height").value_or(""));
    if (width && height) stream.dimensions = std::array{*width, *height};
  }
  // A rate that parse_f32 cannot read leaves fps empty.
  if (frame_rate_.find(line)) stream.fps = parse_f32(frame_rate_.group("fps").value_or(""));
  stream.is_default = line.find("(default)") != std::string_view::npos;
  video_streams_.push_back(stream);
  in_video_stream_ = true;
}

void VideoInfoScanner::scan(framework::LineReader& reader) {
  while (auto line = reader.read_line()) {
    // Scanning stops at the first line of invalid UTF-8 outside a metadata block; lines inside a
    // block may hold any bytes and go to feed, which skips them.
    if (!in_metadata_block(*line) && !framework::utf8::is_valid(*line)) return;
    feed(*line);
  }
}

ScannedVideoInfo VideoInfoScanner::info() const {
  ScannedVideoInfo info;
  info.duration = duration_value_;
  const VideoStream* chosen = nullptr;
  std::uint64_t best = 0;
  for (const VideoStream& s : video_streams_) {
    const std::uint64_t area =
        s.dimensions ? std::uint64_t{(*s.dimensions)[0]} * (*s.dimensions)[1] : 0;
    // Being the default adds 5,000,000: a default 1920x1080 scores 7,073,600 and beats a 2560x1440
    // (3,686,400), but not a 3840x2160 (8,294,400).
    const std::uint64_t score = area + (s.is_default ? 5'000'000 : 0);
    // Only a strictly greater score wins, so a tie keeps the earlier stream; the first stream is
    // taken even when it scores 0.
    if (chosen == nullptr || score > best) {
      chosen = &s;
      best = score;
    }
  }
  // With no video stream, only the duration is filled.
  if (chosen == nullptr) return info;
  info.dimensions = chosen->dimensions;
  if (info.dimensions && chosen->quarter_turn) {
    // A quarter turn reports 1920x1080 as 1080x1920.
    std::swap((*info.dimensions)[0], (*info.dimensions)[1]);
  }
  info.fps = chosen->fps;
  return info;
}

}  // namespace lib::ffmpeg
