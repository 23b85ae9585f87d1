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
  // The chunks live in a shared deque so that every copy of the lambda held by the reader drains
  // the same queue. Each read serves at most `len` bytes and never more than the front chunk
  // holds, so chunks {"ab", "cd"} give two reads of 2 bytes even when the buffer holds 8.
  auto queue = std::make_shared<std::deque<std::string>>(chunks.begin(), chunks.end());
  return LineReader(
      [queue, fail_at_end, reads](char* buf, std::size_t len) -> std::ptrdiff_t {
        // Every call is counted, including the last one that reports the end or the error.
        if (reads) ++*reads;
        // An empty queue is the end of the data: 0 for a clean end, -1 for a read error.
        if (queue->empty()) return fail_at_end ? -1 : 0;
        std::string& front = queue->front();
        const std::size_t n = std::min(len, front.size());
        front.copy(buf, n);
        front.erase(0, n);
        // A chunk is popped only once it has been fully served, so a buffer smaller than the chunk
        // splits it across several reads.
        if (front.empty()) queue->pop_front();
        return static_cast<std::ptrdiff_t>(n);
      },
      buffer);
}

// Collects lines with their terminators kept until the reader returns no line, which happens at
// the end of the data and also on an error.
std::vector<std::string> all_terminated(LineReader reader) {
  std::vector<std::string> lines;
  while (auto line = reader.read_terminated_line(LineReader::Split::kAtLineFeedElseReturn))
    lines.push_back(*line);
  return lines;
}

// read_line strips the terminator; the test below shows it strips LF and CRLF but leaves a lone CR
// in the line.
std::vector<std::string> all_stripped(LineReader reader) {
  std::vector<std::string> lines;
  while (auto line = reader.read_line()) lines.push_back(*line);
  return lines;
}

using Lines = std::vector<std::string>;

// In the first case the buffered data holds an LF, so the CR in "b=2\rc=3\n" stays inside the
// line.
TEST(LineReader, ProgressLinesKeepTerminatorsAndEndAtCrOnlyWithoutBufferedLf) {
  // A CR ends a line only when the buffered data has no LF.
  EXPECT_EQ(all_terminated(chunked({"a=1\nb=2\rc=3\n"}, 8192)), (Lines{"a=1\n", "b=2\rc=3\n"}));
  // Here "frame=1\r" arrives alone, with no LF in the buffer, so that CR ends the line.
  EXPECT_EQ(all_terminated(chunked({"frame=1\r", "out_time=x\n"}, 8192)),
            (Lines{"frame=1\r", "out_time=x\n"}));
  // A line longer than the buffer is assembled across reads.
  EXPECT_EQ(all_terminated(chunked({"out_time=00:00:01.000000\nend"}, 4)),
            (Lines{"out_time=00:00:01.000000\n", "end"}));
  // A partial line is kept at the end of the data and dropped on a read error.
  EXPECT_EQ(all_terminated(chunked({"x=1\ntail"}, 8192, true)), (Lines{"x=1\n"}));
}

// With a 3-byte buffer, "b\n" followed by "\n" gives an empty line, and the lone CRs of "c\r" and
// "\rd" join them into one line because neither is followed by LF.
TEST(LineReader, DescriptionLinesLoseLfAndCrLf) {
  EXPECT_EQ(all_stripped(chunked({"a\r\nb\n", "\nc\r", "\rd"}, 3)),
            (Lines{"a", "b", "", "c\r\rd"}));
  // The unterminated "two" is lost because the data ends with an error instead of a clean end.
  EXPECT_EQ(all_stripped(chunked({"one\ntwo"}, 8192, true)), (Lines{"one"}));
}

TEST(OutTimeMatcher, OnlyAnOutTimeKeyEndedByLineFeedCounts) {
  auto matcher = OutTimeMatcher::compile();
  ASSERT_TRUE(matcher.has_value()) << matcher.error();
  // The key must be exactly out_time and the value must end at an LF: a CR or no terminator gives
  // no value, and out_time_ms or out_time_us are not a match.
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
    // find gives the text between '=' and the LF, which may be empty.
    EXPECT_EQ(matcher->find(line), value);
  }
}

// Holds just the three fields of the scanner's info that the tests compare.
struct Described {
  std::optional<std::string> duration;
  std::optional<std::array<std::uint32_t, 2>> dimensions;
  std::optional<float> fps;
};

// EXPECT is used instead of ASSERT because gtest's ASSERT macros can only be used in functions
// that return void. A new scanner is compiled for each call, and the whole text is fed as one
// chunk.
Described scan(const std::string& text) {
  auto scanner = VideoInfoScanner::compile();
  EXPECT_TRUE(scanner.has_value());
  LineReader reader = chunked({text}, 8192);
  scanner->scan(reader);
  const auto info = scanner->info();
  return {info.duration, info.dimensions, info.fps};
}

// kDuration and kStream have the layout of a real description; kEnd is the line FFmpeg prints when
// it is given no output.
constexpr const char* kDuration = "  Duration: 00:00:02.00, start: 0.000000, bitrate: 150 kb/s\n";
constexpr const char* kStream =
    "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(progressive), "
    "321x241 [SAR 1:1 DAR 321:241], 100 kb/s, 29.97 fps, 29.97 tbr, 30k tbn (default)\n";
constexpr const char* kEnd = "At least one output file must be specified\n";

// Builds a stream line with the two-space indent of kStream, e.g. stream(1, "Audio: aac") gives "
// Stream #0:1: Audio: aac\n".
std::string stream(int index, const std::string& rest) {
  return "  Stream #0:" + std::to_string(index) + ": " + rest + "\n";
}

TEST(VideoInfoScanner, PicksDurationFrameSizeAndRateFromTheDescription) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> duration;
    std::optional<std::array<std::uint32_t, 2>> dimensions;
    std::optional<float> fps;
  };
  using Dims = std::array<std::uint32_t, 2>;
  // Traced cases: 1280x720 comes before the first comma and is ignored, so 640x360 is the size;
  // 1x720 is rejected for its one digit, so 640x360 is taken and no rate is found; after the \xff
  // line nothing more is read, so the stream that follows it gives nothing.
  const Case cases[] = {
      {"real description", std::string(kDuration) + kStream + kEnd, "00:00:02.00", Dims{321, 241},
       29.97f},
      {"whole rate", stream(0, "Video: vp9, yuv420p, 64x48, 25 fps"), std::nullopt, Dims{64, 48},
       25.0f},
      {"size before the first comma is skipped",
       stream(0, "Video: rawvideo 1280x720, yuv420p, 640x360, 30 fps"), std::nullopt,
       Dims{640, 360}, 30.0f},
      {"one digit is no size", stream(0, "Video: h264, 1x720 640x360"), std::nullopt,
       Dims{640, 360}, std::nullopt},
      {"six digits are no size", stream(0, "Video: h264, 123456x720"), std::nullopt, std::nullopt,
       std::nullopt},
      {"duration only", "  Duration: N/A, bitrate: N/A\n", "N/A", std::nullopt, std::nullopt},
      {"empty duration", "  Duration: , start\n", "", std::nullopt, std::nullopt},
      {"nothing matches", "garbage\nmore garbage", std::nullopt, std::nullopt, std::nullopt},
      {"an audio stream's rate is not the video's",
       stream(0, "Audio: aac, 44100 Hz, 5 fps") + stream(1, "Video: h264, yuv420p, 64x48"),
       std::nullopt, Dims{64, 48}, std::nullopt},
      {"a line that is not UTF-8 ends the reading",
       "  Duration: 00:00:01.00, start\n\xff\n" + stream(0, "Video: h264, yuv420p, 64x48, 25 fps"),
       "00:00:01.00", std::nullopt, std::nullopt},
      {"CRLF lines and a last line without terminator",
       "  Duration: 00:00:03.50, x\r\n  Stream #0:0: Video: h264, 64x48, 12.5 fps", "00:00:03.50",
       Dims{64, 48}, 12.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Described d = scan(c.text);
    EXPECT_EQ(d.duration, c.duration);
    EXPECT_EQ(d.dimensions, c.dimensions);
    EXPECT_EQ(d.fps, c.fps);
  }
}

// The file's tags are printed before and between the streams; a value's line feeds continue it on
// lines of its own, indented as the block's.
TEST(VideoInfoScanner, TagsThatReadLikeTheDescriptionCountForNothing) {
  // Its 9999x9999 at 99 fps would show up in the result if any tag line were read as a stream.
  const std::string fake_stream = "Stream #0:0: Video: h264, yuv420p, 9999x9999, 99 fps";
  const std::string cases[] = {
      // A title before the real duration line.
      "  Metadata:\n    title           : Duration: 11:22:33.44, start: 0.000000, bitrate: 1 "
      "kb/s\n",
      // A comment holding line feeds: its continuation lines.
      "  Metadata:\n    comment         : one\n                    : " + fake_stream +
          "\n                    :   Duration: 11:22:33.44, start: 0\n",
      // Tag names are printed as they are, then padded and followed by ": ".
      "  Metadata:\n    Duration: 11:22:33.44, start: 0.000000, bitrate: 1 kb/s\n    " +
          fake_stream + ", x: y\n",
      // Tags that are not UTF-8 are skipped with their block.
      "  Metadata:\n    title           : \xff\xfe " + fake_stream + "\n",
  };
  // Stream-level tags hold the fake stream both as a value and as a tag name, and they are placed
  // after each stream line.
  const std::string stream_tags =
      "    Metadata:\n      title           : " + fake_stream + "\n      " + fake_stream + ": x\n";
  for (const std::string& tags : cases) {
    SCOPED_TRACE(tags);
    // Every case must still give exactly the values of kDuration and kStream.
    const Described d = scan(tags + kDuration + stream_tags + kStream + stream_tags + kEnd);
    EXPECT_EQ(d.duration, "00:00:02.00");
    EXPECT_EQ(d.dimensions, (std::array<std::uint32_t, 2>{321, 241}));
    EXPECT_EQ(d.fps, 29.97f);
  }
}

// FFmpeg turns the picture by the display matrix before the filters see it; the probe reports
// the frame as shown.
TEST(VideoInfoScanner, AQuarterTurnOfTheDisplayMatrixSwapsWidthAndHeight) {
  // A swap happens within half a degree of an odd multiple of 90: 89.60 and -90.40 swap, 88.40
  // does not, and nan never swaps. The "rotate: 90" tag appears in every case, and the 180 case
  // shows that the tag alone turns nothing.
  const std::pair<const char*, bool> cases[] = {
      {"90.00", true},   {"-90.00", true},   {"270.00", true}, {"-270.00", true},
      {"180.00", false}, {"-180.00", false}, {"0.00", false},  {"45.00", false},
      {"89.60", true},   {"-90.40", true},   {"88.40", false}, {"nan", false},
  };
  for (const auto& [degrees, swapped] : cases) {
    SCOPED_TRACE(degrees);
    const std::string side_data =
        std::string("    Side data:\n      displaymatrix: rotation of ") + degrees + " degrees\n";
    const Described d = scan(std::string(kDuration) + stream(0, "Video: h264, 1920x1080, 30 fps") +
                             "    Metadata:\n      rotate          : 90\n" + side_data + kEnd);
    EXPECT_EQ(d.dimensions, swapped ? (std::array<std::uint32_t, 2>{1080, 1920})
                                    : (std::array<std::uint32_t, 2>{1920, 1080}));
  }
  // The matrix of another stream, or one printed as a tag, turns nothing.
  const Described other =
      scan(stream(0, "Video: h264, 1920x1080 (default)") + stream(1, "Audio: aac, 48000 Hz") +
           "    Side data:\n      displaymatrix: rotation of -90.00 degrees\n");
  EXPECT_EQ(other.dimensions, (std::array<std::uint32_t, 2>{1920, 1080}));
  const Described tag =
      scan(stream(0, "Video: h264, 1920x1080") +
           "    Metadata:\n      comment         : displaymatrix: rotation of -90.00 degrees\n");
  EXPECT_EQ(tag.dimensions, (std::array<std::uint32_t, 2>{1920, 1080}));
}

// The jobs encode the stream FFmpeg chooses; the probe must describe that one.
TEST(VideoInfoScanner, DescribesTheVideoStreamFfmpegChooses) {
  using Dims = std::array<std::uint32_t, 2>;
  // Each case lists only its streams; every case shares the same duration line and end line.
  struct Case {
    const char* name;
    std::string streams;
    std::optional<Dims> dimensions;
    std::optional<float> fps;
  };
  // 3840x2160 has 8,294,400 pixels against the default's 19,200, so it wins over the default.
  // 320x240 does not beat the default 160x120 by that margin, so the default is kept. 320x240 and
  // 240x320 both have 76,800 pixels, so the first one stays.
  const Case cases[] = {
      {"the largest frame",
       stream(0, "Video: h264, 160x120, 25 fps") + stream(1, "Video: h264, 320x240, 30 fps"),
       Dims{320, 240}, 30.0f},
      {"the default stream unless another is 5 Mpx larger",
       stream(0, "Video: h264, 320x240, 30 fps") +
           stream(1, "Video: h264, 160x120, 25 fps (default)") +
           stream(2, "Video: h264, 3840x2160, 24 fps"),
       Dims{3840, 2160}, 24.0f},
      {"the default stream",
       stream(0, "Video: h264, 320x240, 30 fps") +
           stream(1, "Video: h264, 160x120, 25 fps (default)"),
       Dims{160, 120}, 25.0f},
      {"the first of equals",
       stream(0, "Video: h264, 320x240, 30 fps") + stream(1, "Video: h264, 240x320, 25 fps"),
       Dims{320, 240}, 30.0f},
      {"cover art is never the video",
       stream(0, "Audio: mp3, 44100 Hz") +
           stream(1,
                  "Video: png, rgb24(pc), 600x600 [SAR 1:1 DAR 1:1], 90k tbr, 90k tbn "
                  "(attached pic)") +
           stream(2, "Video: h264, 64x48, 25 fps"),
       Dims{64, 48}, 25.0f},
      {"an audio file with a cover has no video",
       stream(0, "Audio: mp3, 44100 Hz") +
           stream(1, "Video: mjpeg, 600x600, 90k tbr, 90k tbn (attached pic)"),
       std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Described d = scan(std::string(kDuration) + c.streams + kEnd);
    EXPECT_EQ(d.duration, "00:00:02.00");
    EXPECT_EQ(d.dimensions, c.dimensions);
    EXPECT_EQ(d.fps, c.fps);
  }
}

// Fifty nines overflow a float to infinity, and a 1 in the 61st decimal place underflows to 0.
// Empty text and exponent notation give no value.
TEST(ParseF32, ReadsDecimalTextWithoutTheLocale) {
  EXPECT_EQ(parse_f32("29.97"), 29.97f);
  EXPECT_EQ(parse_f32("25"), 25.0f);
  EXPECT_EQ(parse_f32(std::string(50, '9')), std::numeric_limits<float>::infinity());
  EXPECT_EQ(parse_f32("0." + std::string(60, '0') + "1"), 0.0f);
  EXPECT_EQ(parse_f32(""), std::nullopt);
  EXPECT_EQ(parse_f32("1e3"), std::nullopt);
}

}  // namespace
