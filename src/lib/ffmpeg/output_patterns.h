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
#include <vector>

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
};

// Reads FFmpeg's description of an input, the lines after the one that names it:
//
//   Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'clip.mov':
//     Metadata:
//       title           : <any text of the file>
//     Duration: 00:00:02.00, start: 0.000000, bitrate: 150 kb/s
//     Stream #0:0[0x1](und): Video: h264 (High), yuv420p(tv), 1920x1080 [SAR 1:1 DAR 16:9],
//         ..., 29.97 fps, 29.97 tbr, 90k tbn (default)          (one line)
//       Metadata:
//         handler_name    : VideoHandler
//       Side data:
//         displaymatrix: rotation of -90.00 degrees
//
// The duration comes from a line that begins "Duration: ", the frame size and rate from a line
// that begins "Stream #" (after the indentation) of a video stream. The file's tags are printed
// in indented "Metadata:" blocks: a tag's name as it is (MP4 and Matroska names are any text),
// padded, ": " and its value, whose line feeds start continuation lines of the same block. So a
// block (every line indented deeper than its "Metadata:") is skipped whatever it holds: a tag
// that reads like a stream line decides nothing. Lines in such a block are skipped even when they
// are not UTF-8; any other line that is not ends the reading.
//
// The video stream is the one FFmpeg itself takes for a compression or a thumbnail: the largest
// frame, 5,000,000 pixels' worth of preference for the default stream, the first on a tie;
// attached pictures (cover art) never, as the jobs tell FFmpeg to leave them out. Its size is
// reported as shown: FFmpeg turns the picture by the stream's display matrix before any filter,
// so a quarter turn swaps width and height (other angles keep the frame size, as FFmpeg's own
// turn does). The older "rotate" tag is metadata, which FFmpeg no longer applies.
class VideoInfoScanner {
 public:
  static std::expected<VideoInfoScanner, std::string> compile();

  // One line of the description, without its terminator.
  void feed(std::string_view line);
  // Reads description lines until the data ends, a read fails or a line outside a metadata
  // block is not valid UTF-8 (that line is not examined).
  void scan(framework::LineReader& reader);

  ScannedVideoInfo info() const;

 private:
  struct VideoStream {
    std::optional<std::array<std::uint32_t, 2>> dimensions;
    std::optional<float> fps;
    bool is_default = false;
    bool quarter_turn = false;
  };

  VideoInfoScanner(Regex duration, Regex frame_size, Regex frame_rate)
      : duration_(std::move(duration)),
        frame_size_(std::move(frame_size)),
        frame_rate_(std::move(frame_rate)) {}

  bool in_metadata_block(std::string_view line) const;
  void read_stream_line(std::string_view line);

  Regex duration_;
  Regex frame_size_;
  Regex frame_rate_;
  std::optional<std::string> duration_value_;
  std::vector<VideoStream> video_streams_;
  std::optional<std::size_t> metadata_indent_;  // of the "Metadata:" line of the open block
  bool seen_stream_ = false;
  bool in_video_stream_ = false;  // the last stream line was a video stream's
};

// Whether a display matrix printed as "rotation of <degrees> degrees" makes FFmpeg turn the
// picture by a quarter (90 or 270 degrees), as its automatic rotation reads the angle.
bool is_quarter_turn(double printed_degrees);

// Decimal text to a 32-bit float as FFmpeg's numbers are read: independent of the locale; a
// value too large for a float gives infinity and one too small gives zero. nullopt when the text
// is not a plain decimal number.
std::optional<float> parse_f32(std::string_view text);

}  // namespace lib::ffmpeg
