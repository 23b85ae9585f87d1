// The stale-file sweep: age arithmetic, what survives, and how a failure ends it.

#include "lib/fs/stale_sweep.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "sweep_clock.h"
#include "temp_dir.h"

namespace {

namespace stdfs = std::filesystem;
using lib::fs::delete_stale_files;
using lib::fs::EntryMetadata;
using lib::fs::is_stale;
using lib::fs::SweepSystem;
using lib::fs::Timestamp;

// One day in milliseconds (86,400 s × 1000), matching the 86400-second offsets used in the
// Timestamps below.
constexpr std::uint64_t kDayMs = 86'400'000;

// A temporary folder that also writes one-byte files into itself.
class TempDir : public test_support::TempDir {
 public:
  TempDir() : test_support::TempDir("video-fs") {}
  // Writes one byte at path()/name and returns the full path. A nested name needs its folder made
  // first, because the stream does not create folders.
  std::string file(const std::string& name) const {
    const auto p = path() / name;
    std::ofstream(p) << "x";
    return p.string();
  }
};

std::set<std::string> names_in(const stdfs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : stdfs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// An entry is stale only when reference minus birth is strictly more than the limit. Example:
// birth {1000,5} and reference {87400,5} give exactly 86400 s, which is kept, while nsec 6 is 1 ns
// over and is removed. A birth of {1000,999999999} against {87401,0} carries to 86400 s plus 1 ns.
// A limit of UINT64_MAX ms must be compared without wrapping, so an age of 2^40 s stays below it.
TEST(SweepAge, StrictlyOlderThanTheLimitToTheNanosecond) {
  struct Case {
    const char* name;
    Timestamp birth, reference;
    std::uint64_t limit_ms;
    bool stale;
  };
  const Case cases[] = {
      {"exactly the limit is kept", {1000, 5}, {1000 + 86400, 5}, kDayMs, false},
      {"one nanosecond more is removed", {1000, 5}, {1000 + 86400, 6}, kDayMs, true},
      {"one millisecond more is removed", {1000, 5}, {1000 + 86400, 1'000'005}, kDayMs, true},
      {"nanoseconds carry into seconds", {1000, 999'999'999}, {1000 + 86401, 0}, kDayMs, true},
      {"carry to exactly the limit",
       {1000, 999'999'999},
       {1000 + 86400, 999'999'999},
       kDayMs,
       false},
      {"whole seconds decide before nanoseconds",
       {1000, 0},
       {1000 + 86399, 999'999'999},
       kDayMs,
       false},
      {"born after the reference", {2000, 1}, {2000, 0}, 0, false},
      {"limit 0: any age above zero", {2000, 0}, {2000, 1}, 0, true},
      {"limit 0: same instant is kept", {2000, 7}, {2000, 7}, 0, false},
      {"the largest limit never overflows", {0, 0}, {std::int64_t{1} << 40, 0}, UINT64_MAX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_stale(c.birth, c.reference, c.limit_ms), c.stale);
  }
}

TEST(DeleteStaleFiles, AgesRealBirthTimesAgainstTheReferenceTime) {
  TempDir dir;
  const std::string path = dir.file("old.mp4");
  const auto meta = SweepSystem::real().metadata(AT_FDCWD, path);
  ASSERT_TRUE(meta.has_value()) << meta.error();
  // Without a birth time the sweep has nothing to age, so the test cannot show anything and is
  // skipped.
  if (!meta->birth) GTEST_SKIP() << "this file system records no birth time";
  const Timestamp birth = *meta->birth;
  const auto at_day_plus = [&](std::uint32_t extra_ns) {
    SweepSystem system = SweepSystem::real();
    // Birth nanoseconds plus the extra can reach one second. Example: 999,999,999 + 1 gives
    // 1,000,000,000, so the seconds go up by 1 and the nanoseconds drop to 0.
    const std::uint64_t ns = std::uint64_t{birth.nsec} + extra_ns;
    system.now = [=] {
      return Timestamp{birth.sec + 86400 + static_cast<std::int64_t>(ns / 1'000'000'000),
                       static_cast<std::uint32_t>(ns % 1'000'000'000)};
    };
    return system;
  };

  // At exactly one day the file is kept. One nanosecond later it is removed, and the result lists
  // its full path.
  auto kept = delete_stale_files(dir.path().string(), kDayMs, at_day_plus(0));
  ASSERT_TRUE(kept.has_value()) << kept.error();
  EXPECT_TRUE(kept->empty());
  EXPECT_TRUE(stdfs::exists(path));

  auto removed = delete_stale_files(dir.path().string(), kDayMs, at_day_plus(1));
  ASSERT_TRUE(removed.has_value()) << removed.error();
  EXPECT_EQ(*removed, std::vector<std::string>{path});
  EXPECT_FALSE(stdfs::exists(path));
}

TEST(DeleteStaleFiles, AFileMadeRightAfterTheReferenceIsKept) {
  // Within one tick of the file system's clock after the reference, many times over: against a
  // more precise reference such a file would look older than it and be removed.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    TempDir dir;
    SweepSystem system = SweepSystem::real();
    const auto real_now = system.now;
    const auto real_metadata = system.metadata;
    std::string made;
    bool looked_at = false;
    // The hook reads the real clock first and only then creates the file. The file's birth
    // therefore falls at or just after the reference, within one tick of the file system's clock.
    system.now = [&] {
      const Timestamp reference = real_now();
      made = dir.file("new.mp4");
      return reference;
    };
    // Besides passing metadata through, this records whether the sweep reached the new file. A
    // missing birth time counts as a failure here, because the file would then be kept for the
    // wrong reason.
    system.metadata = [&](int dir_fd, const std::string& name) {
      auto meta = real_metadata(dir_fd, name);
      looked_at = looked_at || (dir.path() / name).string() == made;
      if (meta && !meta->birth) ADD_FAILURE() << "this file system records no birth time";
      return meta;
    };
    // With limit 0, any file born strictly before the reference would be removed.
    auto deleted = delete_stale_files(dir.path().string(), 0, system);
    ASSERT_TRUE(deleted.has_value()) << deleted.error();
    ASSERT_TRUE(looked_at) << "fixture: the sweep must see the new file";
    EXPECT_TRUE(deleted->empty());
    EXPECT_TRUE(stdfs::exists(made));
  }
}

TEST(DeleteStaleFiles, RemovesOnlyRegularFilesAndNeverEntersFolders) {
  TempDir dir;
  const std::string a = dir.file("a.mp4");
  const std::string b = dir.file("b.jpg");
  stdfs::create_directory(dir.path() / "sub");
  dir.file("sub/inner.mp4");
  stdfs::create_symlink(dir.path() / "a.mp4", dir.path() / "link-to-file");
  stdfs::create_directory_symlink(dir.path() / "sub", dir.path() / "link-to-dir");
  stdfs::create_symlink(dir.path() / "gone", dir.path() / "dangling");
  if (!SweepSystem::real().metadata(AT_FDCWD, a)->birth) GTEST_SKIP() << "no birth times here";
  sweep_clock::wait_until_older(b);

  auto deleted = delete_stale_files(dir.path().string(), 0);
  ASSERT_TRUE(deleted.has_value()) << deleted.error();
  // Only the two regular files go. The folder, both links and the dangling link stay, and the file
  // inside sub is never reached.
  EXPECT_EQ(std::set<std::string>(deleted->begin(), deleted->end()), (std::set<std::string>{a, b}));
  EXPECT_EQ(names_in(dir.path()),
            (std::set<std::string>{"sub", "link-to-file", "link-to-dir", "dangling"}));
  EXPECT_TRUE(stdfs::exists(dir.path() / "sub" / "inner.mp4"));

  // A second sweep that finds nothing to remove is a success with an empty list, not an error.
  auto again = delete_stale_files(dir.path().string(), 0);
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(again->empty());
}

TEST(DeleteStaleFiles, FilesWithoutABirthTimeOrBornBefore1970AreKept) {
  TempDir dir;
  const std::string none = dir.file("none.mp4");
  const std::string early = dir.file("early.mp4");
  SweepSystem system = SweepSystem::real();
  // The stub gives no birth time for none.mp4. For early.mp4 it gives {-1, 999999999}, which is 1
  // ns before the epoch. Both must be kept even with limit 0.
  system.metadata = [&](int, const std::string& name) -> std::expected<EntryMetadata, std::string> {
    EntryMetadata meta{true, std::nullopt};
    if ((dir.path() / name).string() == early) meta.birth = Timestamp{-1, 999'999'999};
    return meta;
  };
  auto deleted = delete_stale_files(dir.path().string(), 0, system);
  ASSERT_TRUE(deleted.has_value());
  EXPECT_TRUE(deleted->empty());
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"none.mp4", "early.mp4"}));
}

TEST(DeleteStaleFiles, TheFirstFailureEndsTheSweepAndEarlierRemovalsStay) {
  TempDir dir;
  for (const char* n : {"1.mp4", "2.mp4", "3.mp4"}) dir.file(n);
  if (!SweepSystem::real().metadata(AT_FDCWD, (dir.path() / "1.mp4").string())->birth) GTEST_SKIP();
  sweep_clock::wait_until_older(dir.path() / "3.mp4");
  SweepSystem system = SweepSystem::real();
  int calls = 0;
  const auto real_remove = system.remove;
  // The second removal fails with the system's text. The sweep must stop there and return that
  // text, so calls stays at 2 and the third file is never tried. The first removal is not undone,
  // which leaves two names.
  system.remove = [&](int dir_fd, const std::string& name) -> std::expected<void, std::string> {
    if (++calls == 2) return std::unexpected(std::string("Operation not permitted"));
    return real_remove(dir_fd, name);
  };
  auto result = delete_stale_files(dir.path().string(), 0, system);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Operation not permitted");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(names_in(dir.path()).size(), 2u);
}

TEST(DeleteStaleFiles, AListingThatCannotBeOpenedGivesTheSystemText) {
  TempDir dir;
  const std::string file = dir.file("plain");
  const std::pair<std::string, const char*> cases[] = {
      {(dir.path() / "missing").string(), "No such file or directory"},
      {file, "Not a directory"},
  };
  // A missing path and a plain file fail while the listing opens, each with the system's text.
  for (const auto& [path, text] : cases) {
    auto result = delete_stale_files(path, 0);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), text);
  }
}

// A link at the swept folder itself could lead to any of the user's folders: neither limit may
// remove what it points to, however old, nor follow it.
TEST(DeleteStaleFiles, AFolderThatIsASymbolicLinkIsNotSwept) {
  TempDir dir;
  stdfs::create_directory(dir.path() / "Videos");
  const std::string kept = dir.file("Videos/holiday.mp4");
  const auto meta = SweepSystem::real().metadata(AT_FDCWD, kept);
  ASSERT_TRUE(meta.has_value()) << meta.error();
  if (!meta->birth) GTEST_SKIP() << "this file system records no birth time";
  const stdfs::path linked = dir.path() / "assets";
  stdfs::create_directory_symlink(dir.path() / "Videos", linked);
  // Two days on, the file is stale for either limit.
  SweepSystem later = SweepSystem::real();
  // Two days after the file's birth it is older than either limit, so only the link check can
  // spare it.
  later.now = [birth = *meta->birth] { return Timestamp{birth.sec + 2 * 86400, birth.nsec}; };
  for (const std::uint64_t limit : {kDayMs, std::uint64_t{0}}) {
    SCOPED_TRACE(limit);
    // A trailing "/" or "/." makes the kernel follow the link whatever the flags say.
    for (const std::string& path : {linked.string(), linked.string() + "/", linked.string() + "//.",
                                    linked.string() + "/./"}) {
      auto result = delete_stale_files(path, limit, later);
      ASSERT_FALSE(result.has_value());
      // The message quotes the path exactly as given, trailing slashes included.
      EXPECT_EQ(result.error(), path + " is a symbolic link, not a folder: it is not swept.");
    }
    EXPECT_TRUE(stdfs::exists(kept));
  }
  // The same clock on the real folder: the file was stale.
  auto swept = delete_stale_files((dir.path() / "Videos").string(), kDayMs, later);
  ASSERT_TRUE(swept.has_value()) << swept.error();
  EXPECT_EQ(*swept, std::vector<std::string>{kept});
}

}  // namespace
