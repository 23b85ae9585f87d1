// An application killed outright (a crash, SIGKILL) during a compression takes its FFmpeg with
// it: nobody is left to read FFmpeg's progress or to cancel it, and FFmpeg itself ignores the
// broken pipe.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>

// Debian 12's <sys/pidfd.h> has no extern "C" guard.
extern "C" {
#include <sys/pidfd.h>
}

#include "framework/core/command.h"
#include "framework/core/unique_fd.h"

namespace {

TEST(KilledApplication, FfmpegEndsWithinASecond) {
  // FFmpeg, orphaned, comes to this process, so that its end can be read.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const auto standin_path =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "killed_app_standin";
  auto app = framework::Command(standin_path).stdout_(framework::Stdio::Pipe).spawn();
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
  framework::UniqueFd ffmpeg(::pidfd_open(ffmpeg_pid, 0));
  ASSERT_TRUE(ffmpeg) << "FFmpeg is not running";

  ASSERT_TRUE((*app)->kill().has_value());
  EXPECT_EQ((*app)->wait()->signal, SIGKILL);
  pollfd ended{ffmpeg.get(), POLLIN, 0};
  const bool gone = ::poll(&ended, 1, 1000) == 1;
  if (!gone) ::pidfd_send_signal(ffmpeg.get(), SIGKILL, nullptr, 0);
  siginfo_t info{};
  ASSERT_EQ(
      ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(ffmpeg.get()), &info, WEXITED), 0);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  EXPECT_TRUE(gone) << "FFmpeg outlived the application by more than a second";
  EXPECT_EQ(info.si_code, CLD_KILLED);
  EXPECT_EQ(info.si_status, SIGKILL);
}

}  // namespace
