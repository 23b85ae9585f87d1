#include "killed_parent.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

// Debian 12's <sys/pidfd.h> has no extern "C" guard.
extern "C" {
#include <sys/pidfd.h>
}

#include "framework/core/unique_fd.h"

namespace framework::testing {

void expect_child_dies_with_killed_parent(SharedChild& parent, int child_pid,
                                          const std::string& what) {
  // Held before the parent dies, so the check never reaches a recycled pid.
  UniqueFd child(::pidfd_open(child_pid, 0));
  ASSERT_TRUE(child) << what << " is not running";

  ASSERT_TRUE(parent.kill().has_value());
  auto parent_end = parent.wait();
  ASSERT_TRUE(parent_end.has_value()) << parent_end.error();
  EXPECT_EQ(parent_end->signal, SIGKILL);
  pollfd ended{child.get(), POLLIN, 0};
  const bool gone = ::poll(&ended, 1, 1000) == 1;
  // SIGKILL, since a child such as FFmpeg may take its time over SIGTERM.
  if (!gone) ::pidfd_send_signal(child.get(), SIGKILL, nullptr, 0);
  siginfo_t info{};
  ASSERT_EQ(
      ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(child.get()), &info, WEXITED), 0);
  EXPECT_TRUE(gone) << what << " outlived its parent by more than a second";
  EXPECT_EQ(info.si_code, CLD_KILLED);
  EXPECT_EQ(info.si_status, SIGKILL);
}

}  // namespace framework::testing
