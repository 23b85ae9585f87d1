/*
 * Exercises Command and the SharedChild it spawns. output() collects both streams and the exit
 * status, and spawn() hands out each piped stream once. A SharedChild can be waited on from many
 * threads and killed without blocking, and it is reaped whether or not anyone waits, even where no
 * thread can be created. Presence and zombie state are read through kill(pid, 0) and Linux /proc.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <system_error>
#include <thread>

#include "framework/core/command.h"

namespace framework {
namespace {

using namespace std::chrono_literals;

// True while /proc lists the pid (running or zombie).
bool process_exists(int pid) { return ::kill(pid, 0) == 0; }

// Polls every 10 ms until kill(pid, 0) fails or the limit passes. A zombie still counts as
// present, so true means the child was also reaped.
bool wait_gone(int pid, std::chrono::milliseconds limit = 5s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (!process_exists(pid)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// printf adds no trailing newline, so stdout is exactly "a\nb". exit 3 gives a code rather than a
// signal, and a non-zero code is not success.
TEST(Command, OutputCapturesBothStreamsAndTheStatus) {
  auto out = Command("sh", {"-c", "printf 'a\\nb'; printf err >&2; exit 3"}).output();
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(out->stdout_data, "a\nb");
  EXPECT_EQ(out->stderr_data, "err");
  ASSERT_TRUE(out->status.code.has_value());
  EXPECT_EQ(*out->status.code, 3);
  EXPECT_FALSE(out->status.success());
}

// 300000 bytes on each stream exceed a pipe's buffer, so output() must drain stdout and stderr
// together. Reading one to its end first would leave the child blocked writing the other.
TEST(Command, LargeOutputOnBothStreamsDoesNotDeadlock) {
  auto out =
      Command("sh", {"-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2"}).output();
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->stdout_data.size(), 300000u);
  EXPECT_EQ(out->stderr_data.size(), 300000u);
}

// Both an absolute path and a PATH search fail in spawn() itself with the ENOENT text, not as a
// child that exits.
TEST(Command, MissingProgramFailsAtSpawnWithTheSystemText) {
  for (const char* program : {"/nonexistent/vorthanex_ffmpeg", "no-such-program-anywhere"}) {
    auto child = Command(program).spawn();
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(child.error(), "No such file or directory");
  }
}

// printf receives each argument unchanged: no word splitting, no $HOME expansion, quotes kept, and
// ";ls" runs nothing.
TEST(Command, ArgumentsArePassedVerbatimWithoutAShell) {
  auto out = Command("printf", {"%s|", "a b", "$HOME", "'q'", ";ls"}).output();
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->stdout_data, "a b|$HOME|'q'|;ls|");
}

// A stream set to Null gives no pipe to take, and a piped stream is handed out only once;
// read_line returns nullopt at end of stream.
TEST(Command, NullStdioDiscardsAndPipeLinesAreRead) {
  auto child = Command("sh", {"-c", "echo one; echo two; echo gone >&2"})
                   .set_stdout(Stdio::Pipe)
                   .set_stderr(Stdio::Null)
                   .set_stdin(Stdio::Null)
                   .spawn();
  ASSERT_TRUE(child.has_value());
  EXPECT_FALSE((*child)->take_stderr().has_value());
  auto out = (*child)->take_stdout();
  ASSERT_TRUE(out.has_value());
  EXPECT_FALSE((*child)->take_stdout().has_value());  // once only
  EXPECT_EQ(out->read_line(), "one");
  EXPECT_EQ(out->read_line(), "two");
  EXPECT_EQ(out->read_line(), std::nullopt);
  EXPECT_TRUE((*child)->wait()->success());
}

// The waiter thread blocks in wait() while the main thread kills. kill must return within a second
// rather than wait for the reap, and the waiter then sees SIGKILL.
TEST(SharedChild, KillWakesAWaiterOnAnotherThreadAndLeavesNoZombie) {
  auto child = Command("sleep", {"30"}).spawn();
  ASSERT_TRUE(child.has_value());
  int pid = (*child)->pid();
  std::promise<Result<ExitStatus>> waited;
  std::thread waiter([&] { waited.set_value((*child)->wait()); });
  std::this_thread::sleep_for(50ms);  // let the waiter block
  auto begun = std::chrono::steady_clock::now();
  ASSERT_TRUE((*child)->kill().has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 1s);  // kill does not wait for the wait
  auto f = waited.get_future();
  ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
  auto status = f.get();
  waiter.join();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->signal, SIGKILL);
  EXPECT_TRUE(wait_gone(pid));
  // A second waiter gets the same status; a kill after the reap is a no-op.
  EXPECT_EQ((*child)->wait()->signal, SIGKILL);
  EXPECT_TRUE((*child)->kill().has_value());
}

// The handle is dropped right after kill with nobody waiting, yet the pid must still disappear
// within five seconds.
TEST(SharedChild, KilledChildIsReapedEvenWithoutAWaiter) {
  int pid = 0;
  {
    auto child = Command("sleep", {"30"}).spawn();
    ASSERT_TRUE(child.has_value());
    pid = (*child)->pid();
    ASSERT_TRUE((*child)->kill().has_value());
  }
  EXPECT_TRUE(wait_gone(pid));
}

TEST(SharedChild, DroppedRunningChildIsReapedWhenItEnds) {
  int pid = 0;
  {
    auto child = Command("sh", {"-c", "sleep 0.2"}).spawn();
    ASSERT_TRUE(child.has_value());
    pid = (*child)->pid();
  }
  EXPECT_TRUE(wait_gone(pid));
}

// Leaves the process so little address space that no thread stack fits any more.
void leave_no_room_for_threads() {
  // statm starts with the total size in pages; multiplied by the page size, that gives bytes in
  // use. The soft limit allows only 2u << 20 = 2 MiB more, and the hard limit stays unlimited.
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  const rlim_t used = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
  const rlimit limit{used + (2u << 20), RLIM_INFINITY};
  ::setrlimit(RLIMIT_AS, &limit);
}

// Reads the state letter two characters after the last ')'. The command name in parentheses may
// itself hold spaces or ')'; e.g. "12 (sh) Z" gives 'Z'.
bool is_zombie(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close != std::string::npos && line.compare(close + 2, 1, "Z") == 0;
}

// The "threadsafe" style runs the block in a fresh process. Exit codes 10 to 14 name the failing
// step, and 0 means both children vanished. The first child gets up to 500 polls of 10 ms to
// become a zombie, so the destructor has an ended child to reap.
TEST(SharedChildDeathTest, WithoutThreadsAChildIsStillDroppedAndKilledAndReaped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a process of its own: the reaper thread cannot be created there, and neither the
  // destructor nor kill() may end the process for it.
  EXPECT_EXIT(
      {
        auto ended = Command("true").spawn();
        auto running = Command("sleep", {"30"}).spawn();
        if (!ended || !running) std::_Exit(10);
        const int ended_pid = (*ended)->pid();
        const int running_pid = (*running)->pid();
        for (int i = 0; i < 500 && !is_zombie(ended_pid); ++i) std::this_thread::sleep_for(10ms);
        leave_no_room_for_threads();
        try {
          // std::thread reports a failed thread creation by throwing std::system_error, which is
          // the state the rest of the block needs.
          std::thread([] {}).join();
          std::_Exit(11);  // the fixture does not show the case
        } catch (const std::system_error&) {
        }
        ended->reset();  // its last handle: the destructor reaps an ended child itself
        if (!(*running)->kill()) std::_Exit(12);
        running->reset();
        std::_Exit(process_exists(ended_pid) ? 13 : process_exists(running_pid) ? 14 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Eight threads wait on one child at once, and each must see exit code 7, so no waiter may use up
// the status for the others.
TEST(SharedChild, ManyThreadsWaitAtOnceAndAllSeeTheStatus) {
  auto child = Command("sh", {"-c", "sleep 0.2; exit 7"}).spawn();
  ASSERT_TRUE(child.has_value());
  std::vector<std::thread> threads;
  std::atomic<int> sevens = 0;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      auto s = (*child)->wait();
      if (s && s->code == 7) ++sevens;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(sevens, 8);
}

// A pipe of one child must not leak into a child spawned later: the first child's reader
// would then see end-of-stream only when the second child ends.
TEST(SharedChild, PipesAreNotInheritedByOtherChildren) {
  // The second child is spawned while the first one's stdout pipe is open. read_all must still end
  // soon after the first shell exits, while sleep 30 runs on.
  auto first = Command("sh", {"-c", "echo hi"}).set_stdout(Stdio::Pipe).spawn();
  ASSERT_TRUE(first.has_value());
  auto second = Command("sleep", {"30"}).spawn();
  ASSERT_TRUE(second.has_value());
  auto out = (*first)->take_stdout();
  auto begun = std::chrono::steady_clock::now();
  auto all = out->read_all();
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s);
  EXPECT_EQ(*all, "hi\n");
  (*second)->kill();
  (*first)->wait();
}

}  // namespace
}  // namespace framework
