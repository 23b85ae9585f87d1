// The partial files of copies into a user's folder: what a copy killed part-way leaves, and which
// leftovers a later copy into that folder removes.
#include "lib/fs/partial_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <set>

#include "lib/fs/files.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
  return names;
}

// Sets the time of the last change of `path` (the link itself for a link) `seconds` back.
void age(const fs::path& path, int seconds) {
  struct timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

const std::regex kPartialName(R"(\.vorthanex-[A-Za-z0-9]{6})");

TEST(PartialFiles, ACopyKilledPartWayLeavesOneThatALaterCopyRemoves) {
  test_support::TempDir dir("partial");
  const fs::path folder = dir / "saved";
  fs::create_directories(folder);
  write(dir / "video.mp4", std::string(4 << 20, 'v'));
  write(dir / "photo.png", "the next result");

  // The child copies into the folder and dies of SIGXFSZ at the first write past 1 MiB: killed
  // in the middle of the copy, as by a crash or a kill from outside.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit no_core {};
    ::setrlimit(RLIMIT_CORE, &no_core);
    const struct rlimit limit = {1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_DFL);
    (void)lib::fs::copy_file((dir / "video.mp4").string(), (folder / "video.mp4").string());
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  const auto left = names_in(folder);
  ASSERT_EQ(left.size(), 1u);
  const std::string partial = *left.begin();
  ASSERT_TRUE(std::regex_match(partial, kPartialName)) << partial;
  EXPECT_EQ(fs::file_size(folder / partial), 1u << 20);

  // Later (a leftover as young as this one is spared: see the next test), the next copy into
  // the folder.
  age(folder / partial, lib::fs::kStaleAfter.count() + 5);
  ASSERT_TRUE(lib::fs::copy_file((dir / "photo.png").string(), (folder / "photo.png").string()));
  EXPECT_EQ(names_in(folder), std::set<std::string>{"photo.png"});
  EXPECT_EQ(read(folder / "photo.png"), "the next result");
}

TEST(PartialFiles, OnlyWhatIsSurelyALeftoverIsRemoved) {
  test_support::TempDir dir("partial");
  const fs::path folder = dir / "saved";
  fs::create_directories(folder);
  const int old = static_cast<int>(lib::fs::kStaleAfter.count()) + 5;
  struct Case {
    const char* name;
    bool removed;
  };
  const Case files[] = {
      {".vorthanex-AbC123", true},     {".vorthanex-zzzzzz", true},
      {".vorthanex-notes.txt", false},  // not the name of one
      {".vorthanex-abc", false},       {".vorthanex-AB_123", false},
      {"vorthanex-ABC123", false},     {".vorthanex-ABC1234", false},
      {".vorthanex-Young1", false},  // changed within the wait
      {".vorthanex-Lockd1", false},  // a live copy holds its lock
      {".vorthanex-Other1", false},  // another user's
  };
  for (const auto& f : files) {
    write(folder / f.name, "partial content");
    if (std::string(f.name) != ".vorthanex-Young1") age(folder / f.name, old);
  }
  // Only root can give a file away; elsewhere that one is this user's, and a leftover.
  const bool given_away =
      ::chown((folder / ".vorthanex-Other1").c_str(), ::geteuid() + 1, ::getegid()) == 0;
  // The lock of another open of the file, as a live copy in this or another process holds it.
  framework::UniqueFd holder(::open((folder / ".vorthanex-Lockd1").c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
  // Neither a folder nor a link is one, nor is what a link points to.
  fs::create_directory(folder / ".vorthanex-Dir123");
  write(dir / "kept.txt", "a user's file");
  fs::create_symlink(dir / "kept.txt", folder / ".vorthanex-Link12");
  age(folder / ".vorthanex-Dir123", old);
  age(folder / ".vorthanex-Link12", old);

  lib::fs::remove_stale_partials(folder);
  std::set<std::string> expected = {".vorthanex-Dir123", ".vorthanex-Link12"};
  for (const auto& f : files) {
    if (!f.removed) expected.insert(f.name);
  }
  if (!given_away) expected.erase(".vorthanex-Other1");
  EXPECT_EQ(names_in(folder), expected);
  EXPECT_EQ(read(dir / "kept.txt"), "a user's file");

  // Once its copy is gone, the locked one is a leftover too.
  holder.reset();
  lib::fs::remove_stale_partials(folder);
  EXPECT_FALSE(fs::exists(folder / ".vorthanex-Lockd1"));
}

}  // namespace
