// No FFmpeg beside the executable: every start fails with the operating system's text.

#include <gtest/gtest.h>

#include "video_support.h"

namespace {

using namespace video_test;

// Each of the three commands that starts FFmpeg gets a valid clip, so the only thing that can fail
// is starting the program; the error reply must carry the system's text for a missing file, and no
// child process may remain after any of them.
TEST(MissingSidecar, EveryFfmpegCommandFailsWithTheSpawnErrorAndLeavesNoChild) {
  VideoApp t;
  const std::pair<const char*, Json> calls[] = {
      {"compress_video", compress_request(clip("short"), "mp4")},
      {"get_video_info", Json{{"videoPath", clip("short").string()}}},
      {"generate_video_thumbnail", Json{{"videoPath", clip("short").string()}}},
  };
  for (const auto& [command, args] : calls) {
    SCOPED_TRACE(command);
    auto reply = t.invoke(command, args);
    ASSERT_FALSE(reply.has_value());
    // The text is that of ENOENT as the operating system words it, passed through unchanged.
    EXPECT_EQ(reply.error(), "No such file or directory");
    EXPECT_TRUE(child_pids().empty());
  }
}

// Encoder detection does not fail when FFmpeg is missing: the list falls back to the CPU entry
// alone.
TEST(MissingSidecar, TheEncoderListHoldsTheCpuAndTheCacheStillWorks) {
  VideoApp t;
  const auto mark = log_mark();
  auto reply = t.invoke("get_available_video_encoders");
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(reply->dump(), R"j([{"id":"cpu","label":"CPU (libx264)","isHardware":false}])j");
  // The failed hardware test may be logged once or not at all, but never once per call.
  EXPECT_LE(count_records(mark, "lib::sys::gpu",
                          "Failed to execute FFmpeg for h264_videotoolbox test: No such file or "
                          "directory"),
            1u);
  // delete_cache needs only the runner's folder.
  auto cleared = t.invoke("delete_cache");
  ASSERT_TRUE(cleared.has_value()) << cleared.error();
}

}  // namespace
