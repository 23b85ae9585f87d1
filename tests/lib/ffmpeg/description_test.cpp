// get_video_info and generate_video_thumbnail against crafted FFmpeg output: a stand-in script
// writes a given description of the input to standard error and exits with a given status.

#include <gtest/gtest.h>

#include <fstream>

#include "video_support.h"

namespace {

using namespace video_test;

// The parser only takes values after the line naming the input. A "\r\n" ending is accepted. The
// dimensions come from the size after the pixel format (640x360), not the one after the codec
// (1280x720). A whole rate such as 25 is still given as 25.0.
TEST(VideoDescription, TheReplyCarriesWhatTheLinesOfStandardErrorMatch) {
  FakeState fake;
  VideoApp t;
  const stdfs::path input = t.home() / "input.mp4";
  std::ofstream(input) << "x";
  struct Case {
    const char* name;
    std::string description;
    const char* reply;
  };
  // FFmpeg names the input, as it was given, on the line before its description.
  const std::string named = "Input #0, matroska,webm, from '" + input.string() + "':\n";
  const Case cases[] = {
      {"full description",
       named + "  Duration: 00:01:07.48, start: 0.000000, bitrate: 1200 kb/s\r\n"
               "  Stream #0:0: Video: rawvideo 1280x720, yuv420p, 640x360, 29.97 fps, 29.97 tbr\n"
               "At least one output file must be specified\n",
       R"({"duration":"00:01:07.48","dimensions":[640,360],"fps":29.97})"},
      {"duration only", named + "  Duration: 00:00:05.00, start: 0.0\n",
       R"({"duration":"00:00:05.00","dimensions":null,"fps":null})"},
      {"nothing matches", input.string() + ": Invalid data found when processing input\n",
       R"({"duration":null,"dimensions":null,"fps":null})"},
      {"a line that is not UTF-8 ends the reading",
       named + "  Duration: 00:00:03.00, start\n\xC3\x28 garbage\n  Stream #0:0: Video: h264, "
               "320x240, 25 fps\n",
       R"({"duration":"00:00:03.00","dimensions":null,"fps":null})"},
      {"what comes before the line naming the input counts for nothing",
       "[mov @ 0x5] Duration: 00:09:09.00, Video:, 99x99 12 fps\n" + named +
           "  Duration: 00:00:01.00, x\n  Stream #0:0: Video: h264, 320x240, 25 fps\n",
       R"({"duration":"00:00:01.00","dimensions":[320,240],"fps":25.0})"},
      {"a description without the line naming the input counts for nothing",
       "  Duration: 00:00:01.00, x\n  Stream #0:0: Video: h264, 320x240, 25 fps\n",
       R"({"duration":null,"dimensions":null,"fps":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the description written for the next start, so each case runs against its own text.
    fake.write("description", c.description);
    auto reply = t.invoke("get_video_info", Json{{"videoPath", input.string()}});
    ASSERT_TRUE(reply.has_value()) << reply.error();
    // Every case succeeds, because get_video_info reports what it matched whatever FFmpeg's exit
    // status.
    EXPECT_EQ(reply->dump(), c.reply);
  }
  // Each start had exactly the info vector, whatever its status.
  for (const auto& args : fake.starts()) {
    EXPECT_EQ(args, (std::vector<std::string>{"-format_whitelist", "mov,matroska,avi",
                                              "-protocol_whitelist", "file", "-i", input.string(),
                                              "-hide_banner"}));
  }
  // One start per case shows that each invocation ran FFmpeg exactly once.
  EXPECT_EQ(fake.starts().size(), std::size(cases));
}

// The path is checked for existence before anything is started, so a missing file leaves the start
// list empty for both commands.
TEST(VideoDescription, AMissingPathStartsNoFfmpeg) {
  FakeState fake;
  VideoApp t;
  for (const char* command : {"get_video_info", "generate_video_thumbnail"}) {
    auto reply = t.invoke(command, Json{{"videoPath", (t.home() / "gone.mov").string()}});
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "File does not exist in given path.");
  }
  EXPECT_TRUE(fake.starts().empty());
}

TEST(VideoDescription, TheThumbnailFollowsOnlyTheExitStatus) {
  FakeState fake;
  VideoApp t;
  const stdfs::path input = t.home() / "input.avi";
  std::ofstream(input) << "x";
  // With status 0 the command succeeds even though nothing writes the image, so success depends on
  // the exit status alone.
  fake.write("status", "0");
  auto written = t.invoke("generate_video_thumbnail", Json{{"videoPath", input.string()}});
  ASSERT_TRUE(written.has_value()) << written.error();
  const std::string path = (*written)["filePath"];
  // The reply names the generated path whether or not the file exists.
  EXPECT_FALSE(stdfs::exists(path));  // the reply names the file whether or not it was written
  ASSERT_EQ(fake.starts().size(), 1u);
  EXPECT_EQ(fake.starts()[0],
            (std::vector<std::string>{"-discard:v", "all", "-discard:V", "none",
                                      "-format_whitelist", "mov,matroska,avi",
                                      "-protocol_whitelist", "file", "-i", input.string(), "-ss",
                                      "00:00:01.00", "-vframes", "1", "-update", "1", path, "-y"}));

  // Any nonzero status, 3 here, is reported as a corrupted video.
  fake.write("status", "3");
  auto failed = t.invoke("generate_video_thumbnail", Json{{"videoPath", input.string()}});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "Video is corrupted.");
}

}  // namespace
