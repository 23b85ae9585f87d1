#pragma once
// The patterns that pick values out of FFmpeg's output: the `out_time` value of a progress line,
// and the duration, frame size and frame rate of the description of an input. Each matcher is
// compiled once per run and used by one thread.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/pipe.h"
#include "lib/ffmpeg/regex.h"

namespace lib::ffmpeg {

inline constexpr std::string_view kOutTimePattern = R"(out_time=(?<out_time>.*?)\n)";
inline constexpr std::string_view kDurationPattern = R"(Duration: (?P<duration>.*?),)";
inline constexpr std::string_view kFrameSizePattern =
    R"(Video:.*?,.*? (?P<width>\d{2,5})x(?P<height>\d{2,5}))";
inline constexpr std::string_view kFrameRatePattern = R"((?P<fps>\d+(\.\d+)?) fps)";

class OutTimeMatcher {
 public:
  static std::expected<OutTimeMatcher, std::string> compile();
  // The value of the first "out_time=…\n" in a line (which keeps its terminator); nullopt
  // without a match. The value may be empty.
  std::optional<std::string> find(std::string_view line);

 private:
  explicit OutTimeMatcher(Regex regex) : regex_(std::move(regex)) {}
  Regex regex_;
};

struct ScannedVideoInfo {
  std::optional<std::string> duration;
  std::optional<std::array<std::uint32_t, 2>> dimensions;
  std::optional<float> fps;

  bool complete() const { return duration && dimensions && fps; }
};

class VideoInfoScanner {
 public:
  static std::expected<VideoInfoScanner, std::string> compile();

  // Tries each item that is still absent on one line (without its terminator). Returns true once
  // all three are known.
  bool feed(std::string_view line);
  // Reads description lines until all three items are known, the data ends, a read fails or a
  // line is not valid UTF-8 (that line is not examined).
  void scan(framework::LineReader& reader);

  const ScannedVideoInfo& info() const { return info_; }

 private:
  VideoInfoScanner(Regex duration, Regex frame_size, Regex frame_rate)
      : duration_(std::move(duration)),
        frame_size_(std::move(frame_size)),
        frame_rate_(std::move(frame_rate)) {}

  Regex duration_;
  Regex frame_size_;
  Regex frame_rate_;
  ScannedVideoInfo info_;
};

// Decimal text to a 32-bit float as FFmpeg's numbers are read: independent of the locale; a
// value too large for a float gives infinity and one too small gives zero. nullopt when the text
// is not a plain decimal number.
std::optional<float> parse_f32(std::string_view text);

}  // namespace lib::ffmpeg
