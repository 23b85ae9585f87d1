// What the description reader keeps of FFmpeg's error output: only what follows the line that
// names the input, found however the output arrives in reads.

#include "lib/ffmpeg/input_echo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace lib::ffmpeg;
using framework::LineReader;

// Serves `data` in reads of at most `chunk` bytes, then the end (0) or an error (-1).
LineReader::Source chunks_of(std::string data, std::size_t chunk, std::ptrdiff_t end = 0) {
  auto rest = std::make_shared<std::string>(std::move(data));
  return [rest, chunk, end](char* buf, std::size_t len) -> std::ptrdiff_t {
    if (rest->empty()) return end;
    const std::size_t n = std::min({len, chunk, rest->size()});
    rest->copy(buf, n);
    rest->erase(0, n);
    return static_cast<std::ptrdiff_t>(n);
  };
}

// Everything the source yields through reads of `read` bytes, and how it ended.
std::pair<std::string, std::ptrdiff_t> drain(LineReader::Source source, std::size_t read) {
  std::string out;
  std::string buf(read, '\0');
  for (;;) {
    const std::ptrdiff_t n = source(buf.data(), buf.size());
    if (n <= 0) return {out, n};
    out.append(buf.data(), static_cast<std::size_t>(n));
  }
}

TEST(AfterInputLine, KeepsOnlyWhatFollowsTheLineNamingTheInput) {
  const std::string path =
      "/v/a\x01"
      "b\n  Stream #0:0: Video: h264, 99x99, 9 fps\n.mp4";
  const std::string named =
      "Input #0, mov,mp4,m4a, from '/v/a?b\n  Stream #0:0: Video: h264, 99x99, 9 fps\n.mp4':\n";
  const std::string rest =
      "  Duration: 00:00:02.00, start: 0.0\n  Stream #0:0: Video: h264, 161x121, 25 fps\n";
  struct Case {
    const char* name;
    std::string output;
    std::string kept;
  };
  const Case cases[] = {
      {"warnings before the line", "[mov @ 0x1] Duration: 01:00:00.00, 50x50\n" + named + rest,
       rest},
      {"nothing after the line", named, ""},
      {"an error naming the path, no description", path + ": Invalid data found\n", ""},
      {"another input named", "Input #0, mov, from '/v/other.mp4':\n" + rest, ""},
      // The control character as given is not what FFmpeg prints.
      {"the path unsanitised", "Input #0, mov, from '" + path + "':\n" + rest, ""},
      {"the name twice: what follows the first", named + named + rest, named + rest},
  };
  for (const Case& c : cases) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, LineReader::kBufferSize}) {
      SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(chunk));
      const auto [kept, end] = drain(after_input_line(chunks_of(c.output, chunk), path), 5);
      EXPECT_EQ(kept, c.kept);
      EXPECT_EQ(end, 0);
    }
  }
}

TEST(AfterInputLine, AReadErrorIsPassedOnBeforeAndAfterTheLine) {
  const std::string named = "Input #0, avi, from '/v/clip.avi':\n";
  const auto before =
      drain(after_input_line(chunks_of("[avi @ 0x1] warn\n", 3, -1), "/v/clip.avi"), 8);
  EXPECT_EQ(before, (std::pair<std::string, std::ptrdiff_t>{"", -1}));
  const auto after =
      drain(after_input_line(chunks_of(named + "  Duration: 1\n", 3, -1), "/v/clip.avi"), 8);
  EXPECT_EQ(after, (std::pair<std::string, std::ptrdiff_t>{"  Duration: 1\n", -1}));
}

}  // namespace
