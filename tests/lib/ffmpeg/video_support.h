#pragma once
// Shared pieces of the video engine's FFmpeg suites: clips made with lavfi, ffprobe readings,
// the test process's children, captured log records and the state folder of a stand-in FFmpeg.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/log.h"
#include "framework/core/result.h"
#include "support/test_app.h"

namespace video_test {

using framework::Json;
namespace stdfs = std::filesystem;

// A clip made once with lavfi and kept in the build folder for every test process. Names:
//  "odd"    161x121, 25 fps, 2 s, AAC audio, 4:4:4 H.264 in MP4; its top-left quadrant is
//           black and the rest white, so the corners of a frame tell its orientation
//  "ntsc"   160x120 at 30000/1001 fps, 1 s, in Matroska
//  "short"  64x48, 0.4 s, in MP4 (shorter than the thumbnail's one-second seek)
//  "tiny"   64x48, 25 fps, 30 s, MPEG-4 in Matroska: upscaled, it keeps FFmpeg busy for long
//  "medium" 160x120, 25 fps, 8 s, with audio, in MP4
//  "mov", "webm", "avi"  160x120, 25 fps, 1 s, in QuickTime (H.264), WebM (VP9), AVI (MPEG-4)
//  "landscape" 192x108, 25 fps, 1.2 s, H.264 in MP4, dark top left quadrant; "rotated90",
//           "rotated270", "rotated180" the same with a display matrix (FFmpeg's "rotate" tag)
//  "odd641" 641x479 4:4:4 H.264; "10bit" 160x120 10-bit H.264; "vfr" 160x120, 10 then 30 fps,
//           Matroska; "audio" AAC alone in MP4; "cover" AAC with an attached picture in MP4;
//  "tagged" 160x120, 25 fps, 1 s, MP4, with tags (values and names) that read like a
//           description's lines
//  "two"    AVI with a 96x64 and a 160x120 video stream; "subtitled" Matroska with audio, SRT
//           subtitles and a font attachment (the 160x120 clips are dark top left; these last
//           sources run 1.5 s or more, past the thumbnail's seek)
stdfs::path clip(const std::string& name);

// compress_video's arguments as the page sends them: every key present, quality switch off.
Json compress_request(const stdfs::path& video, const std::string& extension);

// A clip upscaled enough that FFmpeg runs for many seconds; for cancel and destroy tests.
Json long_compress_request(const std::string& video_id);

struct Probe {
  std::string format_name;
  int width = 0, height = 0;
  std::string video_codec, pix_fmt, frame_rate, sar, profile;
  int rotation = 0;  // of the display matrix, 0 without one
  bool has_audio = false;
};
// ffprobe's reading of a file; fails the current test when ffprobe cannot read it.
Probe probe(const stdfs::path& file);

// Which corner of the first frame is dark: "TL", "TR", "BL", "BR" (or several, space-joined).
std::string dark_corners(const stdfs::path& file);

// The test process's direct children (running or not yet reaped).
std::vector<int> child_pids();
// Waits until the process has no children; false on timeout.
bool no_children_within(std::chrono::milliseconds timeout);
// True when no process with this id exists any more, not even as a zombie.
bool process_gone(int pid);
// Waits for a first child to appear and returns its pid (0 on timeout).
int wait_for_child(std::chrono::milliseconds timeout);

// Every log record of the process, captured from its start.
std::size_t log_mark();
std::vector<framework::log::Record> records_since(std::size_t mark);
std::size_t count_records(std::size_t mark, const std::string& target, const std::string& text);

// A fresh folder named in $VORTHANEX_FAKE_STATE for the stand-in FFmpeg scripts.
class FakeState {
 public:
  FakeState();
  ~FakeState();
  const stdfs::path& dir() const { return dir_; }
  void write(const std::string& name, const std::string& content) const;
  void remove(const std::string& name) const;
  // Argument vectors of every start the script logged, in order.
  std::vector<std::vector<std::string>> starts() const;

 private:
  stdfs::path dir_;
};

// A TestApp whose data directories were set up as at start-up.
class VideoApp : public framework::testing::TestApp {
 public:
  explicit VideoApp(const std::string& home_prefix = "vorthanex-test");
  std::vector<std::string> asset_names() const;
};

}  // namespace video_test
