/*
 * Builds the media clips the video tests use from named FFmpeg recipes and caches each under a
 * hash of its full argument list, so changing a recipe makes a new file. The remaining helpers
 * check results: probe reads an output's streams with ffprobe, dark_corners samples the first
 * frame's four corners, and child_pids reads /proc to find this process's children. A sink
 * attached at start-up captures every log record, and log_mark plus count_records count the
 * records that arrive after a given point. FakeState exports a temporary folder through
 * VORTHANEX_FAKE_STATE and reads back its "starts" file, and VideoApp prepares the application's
 * data folder.
 */
#include "video_support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "framework/core/command.h"
#include "lib/fs/data_dir.h"

namespace video_test {
namespace {

// An output file name plus the arguments for it; an argument written as "@clip:name@" or
// "@text:name@" is replaced by resolve before FFmpeg runs.
struct Recipe {
  std::string file;
  std::vector<std::string> args;  // after "-y", before the output
};

// Built once on first use; its keys are the names passed to clip().
const std::map<std::string, Recipe>& recipes() {
  static const std::map<std::string, Recipe> table{
      {"odd",
       {"odd.mp4",
        {"-f", "lavfi", "-i",
         "color=white:s=161x121:r=25:d=2,format=yuv444p,drawbox=x=0:y=0:w=80:h=60:color=black:t="
         "fill",
         "-f", "lavfi", "-i", "sine=f=440:d=2", "-c:v", "libx264", "-preset", "ultrafast", "-c:a",
         "aac", "-shortest"}}},
      {"ntsc",
       {"ntsc.mkv",
        {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=30000/1001:d=1", "-c:v", "libx264", "-preset",
         "ultrafast"}}},
      {"short",
       {"short.mp4",
        {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=25:d=0.4", "-c:v", "libx264", "-preset",
         "ultrafast"}}},
      {"tiny",
       {"tiny.mkv",
        {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=25:d=30", "-c:v", "mpeg4", "-q:v", "8"}}},
      {"medium",
       {"medium.mp4",
        {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=8", "-f", "lavfi", "-i", "sine=d=8",
         "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest"}}},
      {"mov",
       {"clip.mov",
        {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=1", "-c:v", "libx264", "-preset",
         "ultrafast"}}},
      {"webm",
       {"clip.webm",
        {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=1", "-c:v", "libvpx-vp9", "-deadline",
         "realtime", "-cpu-used", "8"}}},
      {"avi",
       {"clip.avi",
        {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=1", "-c:v", "mpeg4", "-q:v", "8"}}},
      // A phone's picture as it is coded; the display matrix is set on a copy.
      {"landscape",
       {"landscape.mp4",
        {"-f", "lavfi", "-i",
         "color=white:s=192x108:r=25:d=1.2,drawbox=x=0:y=0:w=96:h=54:color=black:t=fill", "-c:v",
         "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}}},
      {"rotated90",
       {"rotated90.mp4", {"-i", "@clip:landscape@", "-c", "copy", "-metadata:s:v:0", "rotate=90"}}},
      {"rotated270",
       {"rotated270.mp4",
        {"-i", "@clip:landscape@", "-c", "copy", "-metadata:s:v:0", "rotate=270"}}},
      {"rotated180",
       {"rotated180.mp4",
        {"-i", "@clip:landscape@", "-c", "copy", "-metadata:s:v:0", "rotate=180"}}},
      {"odd641",
       {"odd641.mp4",
        {"-f", "lavfi", "-i",
         "color=white:s=641x479:r=25:d=1.5,format=yuv444p,drawbox=x=0:y=0:w=320:h=240:color=black:"
         "t=fill",
         "-c:v", "libx264", "-preset", "ultrafast"}}},
      {"10bit",
       {"10bit.mp4",
        {"-f", "lavfi", "-i",
         "color=white:s=160x120:r=25:d=1.5,drawbox=x=0:y=0:w=80:h=60:color=black:t=fill", "-c:v",
         "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p10le"}}},
      {"vfr",
       {"vfr.mkv",
        {"-f", "lavfi", "-i",
         "color=white:s=160x120:r=10:d=1,drawbox=x=0:y=0:w=80:h=60:color=black:t=fill", "-f",
         "lavfi", "-i",
         "color=white:s=160x120:r=30:d=1,drawbox=x=0:y=0:w=80:h=60:color=black:t=fill",
         "-filter_complex", "[0][1]concat=n=2:v=1,settb=1/1000", "-vsync", "vfr", "-c:v", "libx264",
         "-preset", "ultrafast"}}},
      {"audio", {"audio.mp4", {"-f", "lavfi", "-i", "sine=d=1.5", "-c:a", "aac"}}},
      {"cover",
       {"cover.mp4",
        {"-f", "lavfi", "-i", "sine=d=1.5", "-f", "lavfi", "-i", "color=red:s=64x64:d=0.04", "-map",
         "0", "-map", "1", "-c:a", "aac", "-c:v", "mjpeg", "-disposition:v:0", "attached_pic"}}},
      // No stream is marked default in AVI: FFmpeg takes the larger frame, the second.
      {"two",
       {"two.avi",
        {"-f", "lavfi", "-i", "color=black:s=96x64:r=25:d=1.5", "-f", "lavfi", "-i",
         "color=white:s=160x120:r=25:d=1.5,drawbox=x=0:y=0:w=80:h=60:color=black:t=fill", "-map",
         "0", "-map", "1", "-c:v", "mpeg4", "-q:v", "4"}}},
      // Tags that read like FFmpeg's description of a stream: values, one of them over two lines,
      // and names (kept as written in MP4's metadata keys).
      {"tagged",
       {"tagged.mp4",
        {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=1", "-c:v", "libx264", "-preset",
         "ultrafast", "-movflags", "use_metadata_tags", "-metadata",
         "title=Duration: 11:22:33.44, start: 0.000000, bitrate: 1 kb/s", "-metadata",
         "comment=one\n  Stream #0:0: Video: h264, yuv420p, 9999x9999, 99 fps", "-metadata",
         "Duration: 11:22:33.44, start=0.000000, bitrate: 1 kb/s", "-metadata",
         "Stream #0:0: Video: h264, yuv420p, 9999x9999, 99 fps, x=y"}}},
      {"subtitled",
       {"subtitled.mkv",
        {"-f",
         "lavfi",
         "-i",
         "color=white:s=160x120:r=25:d=1.5,drawbox=x=0:y=0:w=80:h=60:color=black:t=fill",
         "-f",
         "lavfi",
         "-i",
         "sine=d=1.5",
         "-i",
         "@text:cue.srt@",
         "-map",
         "0",
         "-map",
         "1",
         "-map",
         "2",
         "-c:v",
         "libx264",
         "-preset",
         "ultrafast",
         "-c:a",
         "aac",
         "-c:s",
         "srt",
         "-attach",
         "@text:font.ttf@",
         "-metadata:s:t",
         "mimetype=application/x-truetype-font"}}},
  };
  return table;
}

// Stdin is null, so a child program never reads the test's own input.
framework::Result<framework::Output> run(const char* program, std::vector<std::string> args) {
  framework::Command command(program, std::move(args));
  command.set_stdin(framework::Stdio::Null);
  return command.output();
}

// The constructor attaches the sink, so records are collected from the moment a Capture exists.
struct Capture {
  std::shared_ptr<framework::log::CaptureSink> sink =
      std::make_shared<framework::log::CaptureSink>();
  Capture() { framework::log::attach(sink); }
};

Capture& capture() {
  // Never deleted, so the sink is not destroyed while other static objects are torn down at exit.
  static Capture* c = new Capture();  // records from the whole life of the process
  return *c;
}
// Attached before any test runs.
[[maybe_unused]] const bool kCaptureFromStart = (capture(), true);

// Inputs of a recipe that are not lavfi sources: other clips, and small text files.
std::string resolve(const std::string& arg, const stdfs::path& dir) {
  static const std::map<std::string, std::string> texts{
      {"cue.srt", "1\n00:00:00,000 --> 00:00:00,800\nHello\n"},
      {"font.ttf", std::string("\0\1\0\0", 4) + "not really a font"},
  };
  // Anything not wrapped in '@' on both ends is passed to FFmpeg unchanged.
  if (!arg.starts_with('@') || !arg.ends_with('@')) return arg;
  const std::string inner = arg.substr(1, arg.size() - 2);
  // "@clip:landscape@" becomes the path of clip("landscape"), which may first have to be made, so
  // clip is reentered while its lock is held.
  if (inner.starts_with("clip:")) return clip(inner.substr(5)).string();
  // Any other placeholder is taken as a five-character prefix plus a name, e.g. "text:cue.srt"
  // gives "cue.srt"; texts.at throws for a name it does not hold.
  const std::string name = inner.substr(5);
  const stdfs::path file = dir / name;
  if (!stdfs::exists(file)) {
    // Written under a name carrying this process id and then renamed, so the file appears with its
    // final name only once it is complete.
    const stdfs::path part = dir / fmt::format("{}.{}.part", name, ::getpid());
    std::ofstream(part, std::ios::binary) << texts.at(name);
    stdfs::rename(part, file);
  }
  return file.string();
}

}  // namespace

stdfs::path clip(const std::string& name) {
  // Recursive because resolve calls clip again for "@clip:" inputs on the same thread.
  static std::recursive_mutex mutex;
  std::lock_guard lock(mutex);
  const Recipe& recipe = recipes().at(name);
  const stdfs::path dir = VORTHANEX_VIDEO_CLIPS;
  stdfs::create_directories(dir);
  std::vector<std::string> args{"-v", "error", "-y"};
  // Placeholders are resolved before hashing, so a derived clip's arguments hold its source's
  // hashed path.
  for (const std::string& arg : recipe.args) args.push_back(resolve(arg, dir));
  // A clip made from another one is named after that one's name too, so it follows its changes.
  const std::string key =
      fmt::format("{:016x}", std::hash<std::string>{}(fmt::format("{}", fmt::join(args, "\x1f"))));
  const stdfs::path path = dir / (key + "-" + recipe.file);
  // Already made by this or an earlier test process.
  if (stdfs::exists(path)) return path;
  // Made under a name of this process and renamed: test processes run side by side.
  const stdfs::path part =
      dir / fmt::format("{}.{}.part{}", key, ::getpid(), path.extension().string());
  // The output path comes last, after every recipe argument.
  args.push_back(part.string());
  auto made = run(VORTHANEX_FFMPEG, args);
  // The failure is recorded and the unmade path is still returned, so later probes of it fail as
  // well.
  if (!made || !made->status.success()) {
    ADD_FAILURE() << "could not make clip " << name << ": "
                  << (made ? made->stderr_data : made.error());
    return path;
  }
  // Renamed only after FFmpeg succeeds, so a cached path never names a half-written clip.
  stdfs::rename(part, path);
  return path;
}

// Defaults for every field of a compress_video request; tests overwrite the fields they exercise.
Json compress_request(const stdfs::path& video, const std::string& extension) {
  return Json{{"videoPath", video.string()},
              {"convertToExtension", extension},
              {"presetName", "ironclad"},
              {"preferredEncoder", "auto"},
              {"videoId", nullptr},
              {"shouldMuteVideo", false},
              {"quality", 101},
              {"dimensions", nullptr},
              {"fps", nullptr},
              {"transformsHistory", nullptr}};
}

// The 30-second clip scaled up to 1920x1080, which gives a run that is still encoding when a test
// cancels it or destroys the window.
Json long_compress_request(const std::string& video_id) {
  Json request = compress_request(clip("tiny"), "mp4");
  request["videoId"] = video_id;
  request["dimensions"] = Json::array({1920, 1080});
  return request;
}

// On failure the returned Probe keeps its defaults. With several video streams, each one
// overwrites the fields, so the last stream's values remain; rotation comes only from side data
// that holds it.
Probe probe(const stdfs::path& file) {
  Probe p;
  auto out = run(VORTHANEX_FFPROBE, {"-v", "error", "-show_entries",
                                     "format=format_name:stream=codec_type,codec_name,width,height,"
                                     "pix_fmt,r_frame_rate,sample_aspect_ratio,profile:"
                                     "stream_side_data=rotation",
                                     "-of", "json", file.string()});
  if (!out || !out->status.success()) {
    ADD_FAILURE() << "ffprobe cannot read " << file << ": "
                  << (out ? out->stderr_data : out.error());
    return p;
  }
  const Json j = Json::parse(out->stdout_data);
  p.format_name = j["format"].value("format_name", "");
  for (const auto& s : j["streams"]) {
    if (s["codec_type"] == "video") {
      p.video_codec = s.value("codec_name", "");
      p.width = s.value("width", 0);
      p.height = s.value("height", 0);
      p.pix_fmt = s.value("pix_fmt", "");
      p.frame_rate = s.value("r_frame_rate", "");
      p.sar = s.value("sample_aspect_ratio", "");
      p.profile = s.value("profile", "");
      for (const auto& side : s.value("side_data_list", Json::array())) {
        if (side.contains("rotation")) p.rotation = side["rotation"].get<int>();
      }
    } else if (s["codec_type"] == "audio") {
      p.has_audio = true;
    }
  }
  return p;
}

// Decodes the first frame as 8-bit gray, one byte per pixel row by row, and needs at least
// width*height bytes.
std::string dark_corners(const stdfs::path& file) {
  const Probe p = probe(file);
  auto out = run(VORTHANEX_FFMPEG, {"-v", "error", "-i", file.string(), "-frames:v", "1", "-f",
                                    "rawvideo", "-pix_fmt", "gray", "-"});
  if (!out || !out->status.success() ||
      out->stdout_data.size() < static_cast<std::size_t>(p.width * p.height)) {
    ADD_FAILURE() << "cannot read a frame of " << file;
    return "";
  }
  // Sample well inside each corner: the pad adds a black column or row at the edge.
  const auto dark = [&](double fx, double fy) {
    // For 160x120, (0.2, 0.2) gives x=32, y=24 and byte 24*160+32 = 3872; a value below 128 counts
    // as dark.
    const int x = static_cast<int>(fx * p.width), y = static_cast<int>(fy * p.height);
    return static_cast<unsigned char>(out->stdout_data[y * p.width + x]) < 128;
  };
  std::vector<std::string> corners;
  if (dark(0.2, 0.2)) corners.emplace_back("TL");
  if (dark(0.8, 0.2)) corners.emplace_back("TR");
  if (dark(0.2, 0.8)) corners.emplace_back("BL");
  if (dark(0.8, 0.8)) corners.emplace_back("BR");
  // Space-separated in TL, TR, BL, BR order, e.g. "TL" or "TL BR"; empty when no corner is dark.
  return fmt::format("{}", fmt::join(corners, " "));
}

// Lists processes whose parent is this one, scanning the numeric entries in /proc.
std::vector<int> child_pids() {
  std::vector<int> pids;
  const int self = ::getpid();
  std::error_code ec;
  for (const auto& entry : stdfs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name field in stat can itself hold spaces and parentheses, so parsing starts after the
    // last ')'; skipping ") " leaves the state and then the parent id.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == self) pids.push_back(std::stoi(name));
  }
  return pids;
}

// Polls every 10 ms and gives false if any child is still listed once the timeout has passed.
bool no_children_within(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!child_pids().empty()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Signal 0 only checks for the process; ESRCH means no process with that id exists.
bool process_gone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Returns the first child found, or 0 when none appears before the timeout; polls every 5 ms.
int wait_for_child(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto pids = child_pids(); !pids.empty()) return pids.front();
    if (std::chrono::steady_clock::now() > end) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The current record count; a later records_since(mark) gives only the records added after it.
std::size_t log_mark() { return capture().sink->records().size(); }

std::vector<framework::log::Record> records_since(std::size_t mark) {
  auto all = capture().sink->records();
  // A mark at or beyond the current size gives nothing instead of an invalid range.
  if (mark >= all.size()) return {};
  return {all.begin() + static_cast<std::ptrdiff_t>(mark), all.end()};
}

// Counts records whose target and text both match exactly.
std::size_t count_records(std::size_t mark, const std::string& target, const std::string& text) {
  std::size_t n = 0;
  for (const auto& r : records_since(mark)) {
    if (r.target == target && r.text == text) ++n;
  }
  return n;
}

// The folder's path is exported through a process-wide environment variable.
FakeState::FakeState() : dir_(framework::testing::make_temp_dir("video-fake")) {
  ::setenv("VORTHANEX_FAKE_STATE", dir_.c_str(), 1);
}

// Errors are ignored, so a folder that is already gone does not stop teardown.
FakeState::~FakeState() {
  std::error_code ec;
  stdfs::remove_all(dir_, ec);
}

void FakeState::write(const std::string& name, const std::string& content) const {
  std::ofstream(dir_ / name, std::ios::binary) << content;
}

void FakeState::remove(const std::string& name) const { stdfs::remove(dir_ / name); }

// Groups the file's lines into entries, each closed by a "--" line, e.g. "a\nb\n--\nc\n" gives
// [[a, b]]. Lines after the last "--" are dropped, and a missing file gives an empty list.
std::vector<std::vector<std::string>> FakeState::starts() const {
  std::vector<std::vector<std::string>> all;
  std::ifstream in(dir_ / "starts");
  std::vector<std::string> current;
  for (std::string line; std::getline(in, line);) {
    if (line == "--") {
      all.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(line);
    }
  }
  return all;
}

// A failed setup is recorded as a test failure, but the object is still built.
VideoApp::VideoApp(const std::string& home_prefix) : TestApp(home_prefix) {
  auto dir = lib::fs::setup_app_data_dir(app());
  if (!dir) ADD_FAILURE() << "setup_app_data_dir: " << dir.error();
}

// Names come out sorted because they pass through a set; a missing assets folder gives an empty
// list, because the error code is never thrown.
std::vector<std::string> VideoApp::asset_names() const {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : stdfs::directory_iterator(assets_dir(), ec)) {
    names.insert(e.path().filename().string());
  }
  return {names.begin(), names.end()};
}

}  // namespace video_test
