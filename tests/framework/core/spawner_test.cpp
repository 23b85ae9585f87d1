// How a child starts: tied to the life of this process but not of the thread that asked for
// it, with a clean signal state, its standard streams wherever ours are, and the program found
// on PATH as execvp finds it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "framework/core/command.h"
#include "killed_parent.h"
#include "temp_dir.h"

namespace framework {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;

stdfs::path beside_this_test(const std::string& name) {
  return stdfs::read_symlink("/proc/self/exe").parent_path() / name;
}

TEST(Spawner, AChildOutlivesTheThreadThatAskedForIt) {
  std::shared_ptr<SharedChild> child;
  std::thread([&] {
    auto started = Command("sleep", {"30"}).spawn();
    if (started) child = *started;
  }).join();
  ASSERT_TRUE(child);
  // A death signal tied to that thread would have arrived as it ended.
  std::this_thread::sleep_for(300ms);
  auto status = child->try_wait();
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_FALSE(status->has_value()) << "ended by signal " << (*status)->signal.value_or(0);
  EXPECT_TRUE(child->kill().has_value());
}

TEST(Spawner, AChildDiesWithinASecondOfAKilledParent) {
  // Orphans come to this process, so that the stand-in's child can be reaped and its end read.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  auto standin = Command(beside_this_test("spawn_standin")).set_stdout(Stdio::Pipe).spawn();
  ASSERT_TRUE(standin.has_value()) << standin.error();
  auto line = (*standin)->take_stdout()->read_line();
  ASSERT_TRUE(line.has_value());
  testing::expect_child_dies_with_killed_parent(**standin, std::stoi(*line),
                                                "the stand-in's child");
}

// The two masks of /proc/<pid>/status that a child must start with all clear, whatever this
// process ignores and blocks (the thread that starts children blocks everything).
TEST(Spawner, AChildStartsWithNoSignalIgnoredOrBlocked) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, nullptr), 0);
  auto out = Command("grep", {"-E", "^Sig(Blk|Ign):", "/proc/self/status"}).output();
  ::pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
  ::sigaction(SIGPIPE, &previous, nullptr);
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(out->stdout_data, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST(SpawnerDeathTest, PipesWorkWhenThisProcessHasItsStandardStreamsClosed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A new pipe then takes descriptors 0 and 1 itself; each child end must still reach its
  // place, and stay open in the child.
  EXPECT_EXIT(
      {
        ::close(0);
        ::close(1);
        ::close(2);
        auto child = Command("sh", {"-c", "echo out; read line; echo \"$line\""})
                         .set_stdin(Stdio::Pipe)
                         .set_stdout(Stdio::Pipe)
                         .set_stderr(Stdio::Null)
                         .spawn();
        if (!child) std::_Exit(10);
        auto in = (*child)->take_stdin();
        if (!in->write_all("back\n")) std::_Exit(11);
        in->close();
        auto all = (*child)->take_stdout()->read_all();
        std::_Exit(all && *all == "out\nback\n" ? 0 : 12);
      },
      ::testing::ExitedWithCode(0), "");
}

// Descriptors that a library opened without close-on-exec, low and high, stay in this process:
// the child has its standard streams and nothing else.
TEST(Spawner, AChildGetsNoDescriptorButItsStandardStreams) {
  const int low = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(low, 3);
  const int high = ::fcntl(low, F_DUPFD, 1000);
  ASSERT_GE(high, 1000);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  auto out = Command("/bin/sh", {"-c", "ls /proc/$$/fd"})
                 .set_stdin(Stdio::Null)
                 .set_stderr(Stdio::Null)
                 .output();
  for (int fd : {low, high, pipe_ends[0], pipe_ends[1]}) ::close(fd);
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(out->stdout_data, "0\n1\n2\n");
}

class SearchPath : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    saved_ = path != nullptr ? path : "";
  }
  void TearDown() override { ::setenv("PATH", saved_.c_str(), 1); }
  // A folder holding `name`: a script printing the folder's name, executable or not.
  std::string folder_with(const std::string& folder, const std::string& name, bool executable) {
    stdfs::create_directories(dir_ / folder);
    const stdfs::path file = dir_ / folder / name;
    std::ofstream(file) << "#!/bin/sh\necho " << folder << "\n";
    ::chmod(file.c_str(), executable ? 0755 : 0644);
    return (dir_ / folder).string();
  }
  std::string empty_folder(const std::string& folder) {
    stdfs::create_directories(dir_ / folder);
    return (dir_ / folder).string();
  }

  test_support::TempDir temp_{"vorthanex-path"};
  stdfs::path dir_ = temp_.path();
  std::string saved_;
};

TEST_F(SearchPath, TheProgramIsFoundAsExecvpFindsIt) {
  const std::string tool = "vorthanex-path-tool";
  const std::string none = empty_folder("none");
  const std::string locked = folder_with("locked", tool, false);
  const std::string runs = folder_with("runs", tool, true);
  const std::string later = folder_with("later", tool, true);
  struct Case {
    std::string path;
    std::string printed;  // empty: the start fails with `error`
    std::string error;
  } cases[] = {
      {none + ":" + runs + ":" + later, "runs\n", ""},  // the first folder that has it
      {locked + ":" + runs, "runs\n", ""},              // one not executable is passed over
      {locked + ":" + none, "", "Permission denied"},   // and reported when no other is found
      {none, "", "No such file or directory"},
      {dir_.string() + "/missing:" + runs, "runs\n", ""},  // a missing folder is passed over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ::setenv("PATH", c.path.c_str(), 1);
    auto out = Command(tool).output();
    if (c.printed.empty()) {
      ASSERT_FALSE(out.has_value());
      EXPECT_EQ(out.error(), c.error);
    } else {
      ASSERT_TRUE(out.has_value()) << out.error();
      EXPECT_EQ(out->stdout_data, c.printed);
    }
  }
  // A name with a "/" is never searched for.
  ::setenv("PATH", runs.c_str(), 1);
  auto direct = Command("./" + tool).output();
  ASSERT_FALSE(direct.has_value());
  EXPECT_EQ(direct.error(), "No such file or directory");
}

}  // namespace
}  // namespace framework
