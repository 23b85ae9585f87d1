// A machine where VideoToolbox works, which Linux never is: a stand-in script answers the dummy
// encodes and the VideoToolbox encode; every other start goes to Debian's FFmpeg.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "video_support.h"

namespace {

using namespace video_test;

using Args = std::vector<std::string>;

// A start counts as a detection or live-probe encode when any of its arguments is the black
// 256x256 colour source; every other logged start is taken to be a real compression.
bool is_dummy_encode(const Args& args) {
  return std::find(args.begin(), args.end(), "color=c=black:s=256x256") != args.end();
}

// How many logged starts were probes; the tests compare this with the probes they expect from one
// call or one process.
std::size_t dummy_encodes(const std::vector<Args>& starts) {
  return static_cast<std::size_t>(std::count_if(starts.begin(), starts.end(), is_dummy_encode));
}

// The codec after the first "-c:v" of the compression's start.
std::string compression_codec(const std::vector<Args>& starts) {
  // Probe starts are skipped, so the first start left is the compression. The argument after its
  // first "-c:v" is returned, even when a later "-c:v" follows. The result is an empty string when
  // only probes ran or no "-c:v" has a value after it.
  for (const Args& args : starts) {
    if (is_dummy_encode(args)) continue;
    auto it = std::find(args.begin(), args.end(), "-c:v");
    if (it != args.end() && std::next(it) != args.end()) return *std::next(it);
  }
  return "";
}

TEST(VideoToolboxWorks, TheEncoderListHoldsCpuThenVideoToolbox) {
  FakeState fake;
  VideoApp t;
  for (int call = 0; call < 2; ++call) {
    auto reply = t.invoke("get_available_video_encoders");
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(
        reply->dump(),
        R"j([{"id":"cpu","label":"CPU (libx264)","isHardware":false},)j"
        R"j({"id":"h264_videotoolbox","label":"Apple VideoToolbox (GPU)","isHardware":true}])j");
  }
  // Across the process's detection and both calls at most one dummy encode may run, so the second
  // call must not detect again.
  EXPECT_LE(dummy_encodes(fake.starts()), 1u);
}

TEST(VideoToolboxWorks, PreferredEncoderResolvesAgainstTheDetectedDefault) {
  FakeState fake;
  VideoApp t;
  ASSERT_TRUE(t.invoke("get_available_video_encoders").has_value());  // detection done
  struct Case {
    const char* name;
    Json preferred;
    bool probe_fails;
    const char* encoder;
    bool fell_back;
    std::size_t probes;  // live probes of this call
    const char* codec;
  };
  // Each row gives a preferredEncoder value and what one compression of the "short" clip must
  // report. " AUTO ", a missing key, an unknown id and a hardware id that was not detected all
  // resolve to the detected default, at one probe each. Any spelling of cpu runs no probe. When
  // the probe fails, "cpu" and libx264 are used. Only the explicit request sets didFallbackToCpu;
  // auto does not.
  const Case cases[] = {
      {"auto in capitals with blanks", " AUTO ", false, "h264_videotoolbox", false, 1,
       "h264_videotoolbox"},
      {"absent", nullptr, false, "h264_videotoolbox", false, 1, "h264_videotoolbox"},
      {"unknown id", "x265", false, "h264_videotoolbox", false, 1, "h264_videotoolbox"},
      {"undetected hardware", "nvenc", false, "h264_videotoolbox", false, 1, "h264_videotoolbox"},
      {"explicit", "h264_videotoolbox", false, "h264_videotoolbox", false, 1, "h264_videotoolbox"},
      {"explicit, probe fails", "h264_videotoolbox", true, "cpu", true, 1, "libx264"},
      {"auto, probe fails", "auto", true, "cpu", false, 1, "libx264"},
      {"cpu runs no probe", "CPU", false, "cpu", false, 0, "libx264"},
      {"trimmed of Unicode white space",
       "\xE3\x80\x80"
       "Cpu\n",
       false, "cpu", false, 0, "libx264"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.remove("starts");
    if (c.probe_fails) {
      fake.write("probe_fails", "");
    } else {
      // An earlier case may have left the failure file behind, so each case sets or removes it.
      fake.remove("probe_fails");
    }
    const auto mark = log_mark();
    Json request = compress_request(clip("short"), "mp4");
    // For the "absent" case this stores a JSON null, since compress_request already sends every
    // key.
    request["preferredEncoder"] = c.preferred;
    auto reply = t.invoke("compress_video", request);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ((*reply)["actualEncoder"], c.encoder);
    EXPECT_EQ((*reply)["didFallbackToCpu"], c.fell_back);
    const auto starts = fake.starts();
    EXPECT_EQ(dummy_encodes(starts), c.probes);
    EXPECT_EQ(compression_codec(starts), c.codec);
    // The fallback warning is logged once whenever the probe fails, for auto as well as for an
    // explicit request, and never otherwise.
    EXPECT_EQ(
        count_records(mark, "lib::ffmpeg",
                      "Requested encoder VideoToolbox failed live probe. Falling back to CPU."),
        c.probe_fails ? 1u : 0u);
  }
}

TEST(VideoToolboxWorks, ItsArgumentsFollowThePreset) {
  FakeState fake;
  VideoApp t;
  ASSERT_TRUE(t.invoke("get_available_video_encoders").has_value());
  // Drops the detection's starts, so index 1 below is the job.
  fake.remove("starts");
  Json request = compress_request(clip("short"), "webm");
  request["presetName"] = "thunderbolt";
  request["quality"] = 100;
  request["videoId"] = "vt-1";
  auto reply = t.invoke("compress_video", request);
  ASSERT_TRUE(reply.has_value()) << reply.error();
  const auto starts = fake.starts();
  ASSERT_EQ(starts.size(), 2u);  // the live probe, then the job
  // The output lands in the assets folder, named from videoId plus the requested extension.
  const std::string output = (t.assets_dir() / "vt-1.webm").string();
  // The whole vector is pinned in order, including both "-c:v" values and "-q:v" 50 for the
  // quality of 100 sent above.
  EXPECT_EQ(starts[1], (Args{"-discard:v",
                             "all",
                             "-discard:V",
                             "none",
                             "-format_whitelist",
                             "mov,matroska,avi",
                             "-protocol_whitelist",
                             "file",
                             "-i",
                             clip("short").string(),
                             "-hide_banner",
                             "-progress",
                             "-",
                             "-nostats",
                             "-loglevel",
                             "error",
                             "-profile:v",
                             "high",
                             "-coder",
                             "cabac",
                             "-pix_fmt",
                             "yuv420p",
                             "-movflags",
                             "+faststart",
                             "-c:v",
                             "h264_videotoolbox",
                             "-q:v",
                             "50",
                             "-realtime",
                             "true",
                             "-vf",
                             "pad=ceil(iw/2)*2:ceil(ih/2)*2",
                             "-c:v",
                             "libvpx-vp9",
                             output,
                             "-y"}));
  // WebM output still reports the H.264 encoder that was resolved.
  EXPECT_EQ((*reply)["actualEncoder"], "h264_videotoolbox");
  EXPECT_EQ((*reply)["actualEncoderLabel"], "Apple VideoToolbox (GPU)");
  // The reported path is the job's second-to-last argument, the output written just before "-y".
  EXPECT_EQ((*reply)["filePath"], starts[1][starts[1].size() - 2]);
  // The stand-in's two progress reports reached the window.
  std::vector<std::string> values;
  for (const auto& e : t.main_window().received("VideoCompressionProgress")) {
    values.push_back(e.payload["currentDuration"]);
  }
  // Progress events may still be in flight when the reply arrives. With fewer than two, the test
  // waits up to 5 s and then rereads the events from the start; clearing first avoids counting the
  // early ones twice.
  if (values.size() < 2) {
    ASSERT_TRUE(t.main_window().wait_for("VideoCompressionProgress", 2, std::chrono::seconds(5)));
    values.clear();
    for (const auto& e : t.main_window().received("VideoCompressionProgress")) {
      values.push_back(e.payload["currentDuration"]);
    }
  }
  EXPECT_EQ(values, (std::vector<std::string>{"00:00:00.500000", "00:00:01.000000"}));
}

// The interface may give a run up before FFmpeg starts: the first run of a process waits for the
// encoder detection, and every run on a hardware encoder for its live probe.
TEST(VideoToolboxWorks, ACancelBeforeFfmpegStartsEndsTheRunWithoutStartingIt) {
  FakeState fake;
  fake.write("probe_delay", "1");
  VideoApp t;
  Json request = compress_request(clip("short"), "mp4");
  request["videoId"] = "early-1";
  auto future = t.invoke_async("compress_video", request);
  // The 200 ms sleep puts the cancel inside the second-long detection or probe, before any
  // compression could start.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  t.emit_from_page("main", "CancelInProgressCompression", Json{{"videoId", "early-1"}});
  // A 30 s bound turns a run that never ends into a failure instead of a hung test.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  auto reply = future.get();
  ASSERT_FALSE(reply.has_value()) << reply->dump();
  EXPECT_EQ(reply.error(), "CANCELLED");
  // Heard during the detection (a fresh process) or the live probe, each of which takes a
  // second here: only dummy encodes ever ran.
  const auto starts = fake.starts();
  // Every logged start being a dummy encode means no compression process was ever launched.
  EXPECT_EQ(dummy_encodes(starts), starts.size());
  EXPECT_FALSE(stdfs::exists(t.assets_dir() / "early-1.mp4"));
}

}  // namespace
