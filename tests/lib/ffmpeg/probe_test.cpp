// get_video_info, generate_video_thumbnail and get_available_video_encoders through the
// dispatcher, against Debian's FFmpeg.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include "video_support.h"

namespace {

using namespace video_test;
using namespace std::chrono_literals;

Json path_arg(const stdfs::path& p) { return Json{{"videoPath", p.string()}}; }

TEST(GetVideoInfo, ReadsDurationSizeAndRateOfEachContainerTheInterfaceAccepts) {
  VideoApp t;
  struct Case {
    const char* clip;
    const char* duration_prefix;
    const char* rest;  // the reply after the duration
  };
  // mp4, mkv, mov, webm, avi: each must get past the demuxer and protocol whitelists.
  const Case cases[] = {
      {"odd", "00:00:02.", R"(,"dimensions":[161,121],"fps":25.0})"},
      {"ntsc", "00:00:01.", R"(,"dimensions":[160,120],"fps":29.97})"},
      {"mov", "00:00:01.", R"(,"dimensions":[160,120],"fps":25.0})"},
      {"webm", "00:00:01.", R"(,"dimensions":[160,120],"fps":25.0})"},
      {"avi", "00:00:01.", R"(,"dimensions":[160,120],"fps":25.0})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    auto reply = t.invoke("get_video_info", path_arg(clip(c.clip)));
    ASSERT_TRUE(reply.has_value()) << reply.error();
    const std::string duration = (*reply)["duration"];
    EXPECT_TRUE(duration.starts_with(c.duration_prefix)) << duration;
    EXPECT_TRUE(std::regex_match(duration, std::regex(R"(\d\d:\d\d:\d\d\.\d\d)"))) << duration;
    // nlohmann keeps numbers as doubles: the float must still print as FFmpeg wrote it.
    EXPECT_TRUE(reply->dump().ends_with(c.rest)) << reply->dump();
  }
}

TEST(GetVideoInfo, AnythingFfmpegCannotDescribeGivesNulls) {
  VideoApp t;
  const stdfs::path text = t.home() / "notes.mkv";
  std::ofstream(text) << "plain words\n";
  stdfs::create_directory(t.home() / "folder.mp4");
  for (const stdfs::path& p : {text, t.home() / "folder.mp4"}) {
    SCOPED_TRACE(p.string());
    auto reply = t.invoke("get_video_info", path_arg(p));
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(reply->dump(), R"({"duration":null,"dimensions":null,"fps":null})");
  }
  EXPECT_TRUE(child_pids().empty());
}

// FFmpeg's line that names the input repeats the path as it was given, line feeds and all, and
// an error about a file names it too: a file name can read like the description itself.
TEST(GetVideoInfo, AFileNameThatReadsLikeTheDescriptionCountsForNothing) {
  VideoApp t;
  const std::string names[] = {
      "Video: h264, yuv420p, 9999x9999, 99 fps, x.mp4",
      "clip\n  Stream #0:0: Video: h264, yuv420p, 9999x9999, 99 fps\n.mp4",
      "Duration: 99:99:99.99, x.mp4",
      // FFmpeg prints this control character as "?".
      "Duration: 11:11:11.11,\x01 Video: h264, 8888x8888, 88 fps.mp4",
  };
  stdfs::create_directory(t.home() / "videos");
  stdfs::create_directory(t.home() / "notes");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const stdfs::path video = t.home() / "videos" / name;
    stdfs::copy_file(clip("odd"), video);
    auto reply = t.invoke("get_video_info", path_arg(video));
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_TRUE(std::regex_match(
        reply->dump(),
        std::regex(R"(\{"duration":"00:00:02\.\d\d","dimensions":\[161,121\],"fps":25\.0\})")))
        << reply->dump();

    // What FFmpeg cannot open it names in its error alone.
    const stdfs::path text = t.home() / "notes" / name;
    std::ofstream(text) << "plain words\n";
    auto nothing = t.invoke("get_video_info", path_arg(text));
    ASSERT_TRUE(nothing.has_value()) << nothing.error();
    EXPECT_EQ(nothing->dump(), R"({"duration":null,"dimensions":null,"fps":null})");
  }
}

// FFmpeg prints the file's tags before the streams: names as they are, and a value's line feed
// starts a line of its own.
TEST(GetVideoInfo, TagsThatReadLikeTheDescriptionCountForNothing) {
  VideoApp t;
  auto reply = t.invoke("get_video_info", path_arg(clip("tagged")));
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_TRUE(std::regex_match(
      reply->dump(),
      std::regex(R"(\{"duration":"00:00:01\.\d\d","dimensions":\[160,120\],"fps":25\.0\})")))
      << reply->dump();
}

TEST(VideoProbes, AMissingPathIsRefusedByBothCommands) {
  VideoApp t;
  for (const char* command : {"get_video_info", "generate_video_thumbnail"}) {
    SCOPED_TRACE(command);
    auto reply = t.invoke(command, path_arg(t.home() / "nothing-here.mp4"));
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "File does not exist in given path.");
  }
}

TEST(GenerateVideoThumbnail, WritesOneJpegFrameUnderAFreshId) {
  VideoApp t;
  // A link to a clip passes the existence check like the clip.
  stdfs::create_symlink(clip("odd"), t.home() / "link.mp4");
  std::vector<std::string> ids;
  for (const stdfs::path& p : {clip("odd"), t.home() / "link.mp4"}) {
    auto reply = t.invoke("generate_video_thumbnail", path_arg(p));
    ASSERT_TRUE(reply.has_value()) << reply.error();
    const std::string id = (*reply)["id"];
    EXPECT_TRUE(std::regex_match(id, std::regex("[-_0-9a-zA-Z]{21}"))) << id;
    EXPECT_EQ(reply->dump(), (Json{{"id", id},
                                   {"fileName", id + ".jpg"},
                                   {"filePath", (t.assets_dir() / (id + ".jpg")).string()}})
                                 .dump());
    const Probe jpeg = probe(t.assets_dir() / (id + ".jpg"));
    EXPECT_EQ(jpeg.video_codec, "mjpeg");
    EXPECT_EQ(jpeg.width, 161);
    EXPECT_EQ(dark_corners(t.assets_dir() / (id + ".jpg")), "TL");
    ids.push_back(id);
  }
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_EQ(t.asset_names().size(), 2u);
}

TEST(GenerateVideoThumbnail, AClipShorterThanTheSeekNamesAFileFfmpegNeverWrote) {
  VideoApp t;
  auto reply = t.invoke("generate_video_thumbnail", path_arg(clip("short")));
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_FALSE(stdfs::exists((*reply)["filePath"].get<std::string>()));
}

TEST(GenerateVideoThumbnail, FfmpegFailingGivesVideoIsCorrupted) {
  VideoApp t;
  const stdfs::path text = t.home() / "notes.mp4";
  std::ofstream(text) << "plain words\n";
  stdfs::create_directory(t.home() / "folder.mov");
  for (const stdfs::path& p : {text, t.home() / "folder.mov"}) {
    SCOPED_TRACE(p.string());
    auto reply = t.invoke("generate_video_thumbnail", path_arg(p));
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "Video is corrupted.");
  }
  EXPECT_TRUE(t.asset_names().empty());
}

// The first child of the test process once it runs FFmpeg (not before its exec: the spawn waits
// for that), stopped with SIGSTOP so that it keeps running until it is killed; 0 when none was
// caught within the timeout (it may have ended already).
int hold_ffmpeg(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    for (int pid : child_pids()) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      std::getline(comm, name);
      if (name.starts_with("vorthanex_ff") && ::kill(pid, SIGSTOP) == 0) return pid;
    }
    std::this_thread::sleep_for(1ms);
  }
  return 0;
}

TEST(VideoProbes, DestroyingTheWindowKillsTheProbe) {
  struct Case {
    const char* command;
    bool succeeds;
  };
  for (const Case c : {Case{"get_video_info", true}, Case{"generate_video_thumbnail", false}}) {
    SCOPED_TRACE(c.command);
    VideoApp t;
    // Detection first, so that the one child below is the probe's FFmpeg.
    ASSERT_TRUE(t.invoke("get_available_video_encoders").has_value());
    const auto mark = log_mark();
    auto future = t.invoke_async(c.command, path_arg(clip("medium")));
    const int pid = hold_ffmpeg(10s);
    ASSERT_NE(pid, 0) << "fixture: FFmpeg could not be held";
    std::this_thread::sleep_for(200ms);  // the listener is registered right after the start
    ASSERT_EQ(future.wait_for(0s), std::future_status::timeout);
    t.main_window().destroy();
    if (future.wait_for(30s) != std::future_status::ready) {
      ::kill(pid, SIGKILL);  // never hang
      FAIL() << "the probe was not killed";
    }
    auto reply = future.get();
    if (c.succeeds) {
      ASSERT_TRUE(reply.has_value()) << reply.error();
      EXPECT_EQ(reply->dump(), R"({"duration":null,"dimensions":null,"fps":null})");
    } else {
      ASSERT_FALSE(reply.has_value());
      EXPECT_EQ(reply.error(), "Video is corrupted.");
    }
    EXPECT_TRUE(process_gone(pid));
    EXPECT_GE(count_records(mark, "lib::ffmpeg", "child process killed."), 1u);
  }
}

TEST(VideoCommands, WithoutTheWindowTheChildIsKilledAndReaped) {
  VideoApp t;
  t.main_window().destroy();
  const std::pair<const char*, Json> calls[] = {
      {"get_video_info", path_arg(clip("odd"))},
      {"generate_video_thumbnail", path_arg(clip("odd"))},
      {"compress_video", compress_request(clip("odd"), "mp4")},
  };
  for (const auto& [command, args] : calls) {
    SCOPED_TRACE(command);
    auto reply = t.invoke(command, args);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "Could not attach to main window");
  }
  EXPECT_TRUE(no_children_within(5s));
}

TEST(GetAvailableVideoEncoders, DetectionRunsOncePerProcessWhenSixteenAskAtOnce) {
  VideoApp t;
  std::vector<std::future<framework::Result<Json>>> replies;
  for (int i = 0; i < 16; ++i) replies.push_back(t.invoke_async("get_available_video_encoders"));
  for (auto& f : replies) {
    ASSERT_EQ(f.wait_for(60s), std::future_status::ready);
    auto reply = f.get();
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(reply->dump(), R"j([{"id":"cpu","label":"CPU (libx264)","isHardware":false}])j");
  }
  // Records are captured from the start of the process: one dummy encode in its whole life.
  std::size_t probes = 0;
  for (const auto& r : records_since(0)) {
    if (r.target == "lib::sys::gpu" &&
        r.text.starts_with("Encoder h264_videotoolbox failed dummy test. Status: exit status: ")) {
      ++probes;
    }
  }
  EXPECT_EQ(probes, 1u);
}

}  // namespace
