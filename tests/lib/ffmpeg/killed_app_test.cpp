// An application killed outright (a crash, SIGKILL) during a compression takes its FFmpeg with
// it: nobody is left to read FFmpeg's progress or to cancel it, and FFmpeg itself ignores the
// broken pipe.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <filesystem>
#include <sstream>

#include "framework/core/command.h"
#include "killed_parent.h"

namespace {

TEST(KilledApplication, FfmpegEndsWithinASecond) {
  // FFmpeg, orphaned, comes to this process, so that its end can be read.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const auto standin_path =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "killed_app_standin";
  auto app = framework::Command(standin_path).set_stdout(framework::Stdio::Pipe).spawn();
  ASSERT_TRUE(app.has_value()) << app.error();
  auto out = (*app)->take_stdout();
  int ffmpeg_pid = 0;
  std::string home;
  while (ffmpeg_pid == 0) {
    auto line = out->read_line();
    ASSERT_TRUE(line.has_value()) << "the stand-in ended with "
                                  << (*app)->wait()->code.value_or(-1);
    std::string word;
    std::istringstream words(*line);
    if (words >> word && word == "ffmpeg") words >> ffmpeg_pid >> home;
  }
  framework::testing::expect_child_dies_with_killed_parent(**app, ffmpeg_pid, "FFmpeg");
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
}

}  // namespace
