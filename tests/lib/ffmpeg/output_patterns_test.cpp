// Reading FFmpeg's output: line splitting in both forms, the out_time pattern of the progress
// lines and the three patterns of an input's description.

#include "lib/ffmpeg/output_patterns.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "framework/core/pipe.h"

namespace {

using namespace lib::ffmpeg;
using framework::LineReader;

// Serves the given chunks one per read (split further when the buffer is smaller), then the end
// of the data, or an error when `fail_at_end` is set.
LineReader chunked(std::vector<std::string> chunks, std::size_t buffer, bool fail_at_end = false,
                   int* reads = nullptr) {
  auto queue = std::make_shared<std::deque<std::string>>(chunks.begin(), chunks.end());
  return LineReader(
      [queue, fail_at_end, reads](char* buf, std::size_t len) -> std::ptrdiff_t {
        if (reads) ++*reads;
        if (queue->empty()) return fail_at_end ? -1 : 0;
        std::string& front = queue->front();
        const std::size_t n = std::min(len, front.size());
        front.copy(buf, n);
        front.erase(0, n);
        if (front.empty()) queue->pop_front();
        return static_cast<std::ptrdiff_t>(n);
      },
      buffer);
}

std::vector<std::string> all_terminated(LineReader reader) {
  std::vector<std::string> lines;
  while (auto line = reader.read_terminated_line(LineReader::Split::kAtLineFeedElseReturn))
    lines.push_back(*line);
  return lines;
}

std::vector<std::string> all_stripped(LineReader reader) {
  std::vector<std::string> lines;
  while (auto line = reader.read_line()) lines.push_back(*line);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(LineReader, ProgressLinesKeepTerminatorsAndEndAtCrOnlyWithoutBufferedLf) {
  // A CR ends a line only when the buffered data has no LF.
  EXPECT_EQ(all_terminated(chunked({"a=1\nb=2\rc=3\n"}, 8192)), (Lines{"a=1\n", "b=2\rc=3\n"}));
  EXPECT_EQ(all_terminated(chunked({"frame=1\r", "out_time=x\n"}, 8192)),
            (Lines{"frame=1\r", "out_time=x\n"}));
  // A line longer than the buffer is assembled across reads.
  EXPECT_EQ(all_terminated(chunked({"out_time=00:00:01.000000\nend"}, 4)),
            (Lines{"out_time=00:00:01.000000\n", "end"}));
  // A partial line is kept at the end of the data and dropped on a read error.
  EXPECT_EQ(all_terminated(chunked({"x=1\ntail"}, 8192, true)), (Lines{"x=1\n"}));
}

TEST(LineReader, DescriptionLinesLoseLfAndCrLf) {
  EXPECT_EQ(all_stripped(chunked({"a\r\nb\n", "\nc\r", "\rd"}, 3)),
            (Lines{"a", "b", "", "c\r\rd"}));
  EXPECT_EQ(all_stripped(chunked({"one\ntwo"}, 8192, true)), (Lines{"one"}));
}

TEST(OutTimeMatcher, OnlyAnOutTimeKeyEndedByLineFeedCounts) {
  auto matcher = OutTimeMatcher::compile();
  ASSERT_TRUE(matcher.has_value()) << matcher.error();
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"out_time=00:01:07.480000\n", "00:01:07.480000"},
      {"out_time=N/A\n", "N/A"},
      {"out_time=\n", ""},
      {"out_time=00:00:01.000000\r", std::nullopt},
      {"out_time=00:00:01.000000", std::nullopt},
      {"out_time_ms=1000000\n", std::nullopt},
      {"out_time_us=1000000\n", std::nullopt},
      {"frame=12\n", std::nullopt},
  };
  for (const auto& [line, value] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(matcher->find(line), value);
  }
}

struct Described {
  std::optional<std::string> duration;
  std::optional<std::array<std::uint32_t, 2>> dimensions;
  std::optional<float> fps;
};

Described scan(const std::string& text) {
  auto scanner = VideoInfoScanner::compile();
  EXPECT_TRUE(scanner.has_value());
  LineReader reader = chunked({text}, 8192);
  scanner->scan(reader);
  const auto& info = scanner->info();
  return {info.duration, info.dimensions, info.fps};
}

constexpr const char* kDescription =
    "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'clip.mp4':\n"
    "  Duration: 00:00:02.00, start: 0.000000, bitrate: 150 kb/s\n"
    "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(progressive), "
    "321x241 [SAR 1:1 DAR 321:241], 100 kb/s, 29.97 fps, 29.97 tbr, 30k tbn (default)\n"
    "At least one output file must be specified\n";

TEST(VideoInfoScanner, PicksDurationFrameSizeAndRateFromTheDescription) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> duration;
    std::optional<std::array<std::uint32_t, 2>> dimensions;
    std::optional<float> fps;
  };
  using Dims = std::array<std::uint32_t, 2>;
  const Case cases[] = {
      {"real description", kDescription, "00:00:02.00", Dims{321, 241}, 29.97f},
      {"whole rate", "Stream: Video: vp9, yuv420p, 64x48, 25 fps\n", std::nullopt, Dims{64, 48},
       25.0f},
      {"size before the first comma is skipped",
       "Video: rawvideo 1280x720, yuv420p, 640x360, 30 fps\n", std::nullopt, Dims{640, 360}, 30.0f},
      {"one digit is no size", "Video: h264, 1x720 640x360\n", std::nullopt, Dims{640, 360},
       std::nullopt},
      {"six digits are no size", "Video: h264, 123456x720\n", std::nullopt, std::nullopt,
       std::nullopt},
      {"duration only", "  Duration: N/A, bitrate: N/A\n", "N/A", std::nullopt, std::nullopt},
      {"empty duration", "Duration: , start\n", "", std::nullopt, std::nullopt},
      {"nothing matches", "garbage\nmore garbage", std::nullopt, std::nullopt, std::nullopt},
      {"the first line decides, the input's path included",
       std::string("Input #0, mov, from '/v/Video:, 99x99 7 fps.mp4':\n") + kDescription,
       "00:00:02.00", Dims{99, 99}, 7.0f},
      {"a line that is not UTF-8 ends the reading",
       "Duration: 00:00:01.00, start\n\xff Video: h264, yuv420p, 64x48\n25 fps\n", "00:00:01.00",
       std::nullopt, std::nullopt},
      {"CRLF lines and a last line without terminator",
       "Duration: 00:00:03.50, x\r\nVideo: h264, 64x48\r\n12.5 fps", "00:00:03.50", Dims{64, 48},
       12.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Described d = scan(c.text);
    EXPECT_EQ(d.duration, c.duration);
    EXPECT_EQ(d.dimensions, c.dimensions);
    EXPECT_EQ(d.fps, c.fps);
  }
}

TEST(VideoInfoScanner, StopsReadingOnceAllThreeAreKnown) {
  auto scanner = VideoInfoScanner::compile();
  ASSERT_TRUE(scanner.has_value());
  int reads = 0;
  LineReader reader = chunked({kDescription, "Duration: 09:09:09.00, late\n"}, 8192, false, &reads);
  scanner->scan(reader);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(scanner->info().duration, "00:00:02.00");
}

TEST(ParseF32, ReadsDecimalTextWithoutTheLocale) {
  EXPECT_EQ(parse_f32("29.97"), 29.97f);
  EXPECT_EQ(parse_f32("25"), 25.0f);
  EXPECT_EQ(parse_f32(std::string(50, '9')), std::numeric_limits<float>::infinity());
  EXPECT_EQ(parse_f32("0." + std::string(60, '0') + "1"), 0.0f);
  EXPECT_EQ(parse_f32(""), std::nullopt);
  EXPECT_EQ(parse_f32("1e3"), std::nullopt);
}

}  // namespace
