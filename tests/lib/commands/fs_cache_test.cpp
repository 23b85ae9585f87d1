// The data directories at start-up and delete_cache.

#include <gtest/gtest.h>

#include <fstream>

#include "framework/core/scope.h"
#include "lib/fs/fs.h"
#include "sweep_clock.h"
#include "video_support.h"

namespace {

using namespace video_test;

// A second call, with assets already present, must also succeed and return the same directory.
TEST(SetupAppDataDir, CreatesAssetsAndOpensTheDirectoryToTheFileService) {
  framework::testing::TestApp t;
  for (int call = 0; call < 2; ++call) {  // an existing assets folder is no error
    auto dir = lib::fs::setup_app_data_dir(t.app());
    ASSERT_TRUE(dir.has_value()) << dir.error();
    EXPECT_EQ(*dir, t.app_data_dir());
  }
  EXPECT_TRUE(stdfs::is_directory(t.assets_dir()));
  // The file service scope must allow the data directory and anything below it, but not a sibling
  // folder.
  const auto& scope = t.app().state<framework::FsScope>();
  EXPECT_TRUE(scope.is_allowed(t.app_data_dir()));
  EXPECT_TRUE(scope.is_allowed(t.assets_dir() / "deep" / "file.mp4"));
  EXPECT_FALSE(scope.is_allowed(t.app_data_dir().parent_path() / "other"));
}

// A regular file named assets blocks the folder, and the error is the system's text for that case.
TEST(SetupAppDataDir, FailsWithTheSystemTextWhenAssetsCannotBeMade) {
  framework::testing::TestApp t;
  stdfs::create_directories(t.app_data_dir());
  std::ofstream(t.assets_dir()) << "a file where the folder should be";
  auto dir = lib::fs::setup_app_data_dir(t.app());
  ASSERT_FALSE(dir.has_value());
  EXPECT_EQ(dir.error(), "File exists");
}

// An empty folder clears to null; afterwards only regular files at the top level are gone, and the
// subfolder, its contents and the symlink remain.
TEST(DeleteCache, EmptiesAssetsOfRegularFilesOnly) {
  VideoApp t;
  auto empty = t.invoke("delete_cache");
  ASSERT_TRUE(empty.has_value()) << empty.error();
  EXPECT_TRUE(empty->is_null());

  for (const char* name : {"a.mp4", "b.jpg", "img_x.png"})
    std::ofstream(t.assets_dir() / name) << "x";
  stdfs::create_directory(t.assets_dir() / "sub");
  std::ofstream(t.assets_dir() / "sub" / "kept.mp4") << "x";
  // The link's target a.mp4 is deleted, so the kept link.mp4 is left dangling.
  stdfs::create_symlink(t.assets_dir() / "a.mp4", t.assets_dir() / "link.mp4");
  sweep_clock::wait_until_older(t.assets_dir() / "img_x.png");
  auto cleared = t.invoke("delete_cache");
  ASSERT_TRUE(cleared.has_value()) << cleared.error();
  EXPECT_TRUE(cleared->is_null());
  EXPECT_EQ(t.asset_names(), (std::vector<std::string>{"link.mp4", "sub"}));
  EXPECT_TRUE(stdfs::exists(t.assets_dir() / "sub" / "kept.mp4"));
}

// Without assets, delete_cache fails with the system text, and compress_video later fails with
// "Video is corrupted.".
TEST(DeleteCache, AMissingAssetsFolderFailsWithTheSystemText) {
  VideoApp t;
  stdfs::remove_all(t.assets_dir());
  auto reply = t.invoke("delete_cache");
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "No such file or directory");
  // The compression ignores the same failure and goes on: FFmpeg then cannot write its output.
  auto compressed = t.invoke("compress_video", compress_request(clip("short"), "mp4"));
  ASSERT_FALSE(compressed.has_value());
  EXPECT_EQ(compressed.error(), "Video is corrupted.");
}

// `assets` replaced by a link to one of the user's folders: neither sweep may empty that folder.
TEST(DeleteCache, ALinkedAssetsFolderIsNotSwept) {
  VideoApp t;
  const stdfs::path videos = t.home() / "Videos";
  stdfs::create_directory(videos);
  for (const char* name : {"holiday.mp4", "img_old.png"}) std::ofstream(videos / name) << "x";
  // The empty assets folder is replaced by a link to the user's Videos folder.
  stdfs::remove(t.assets_dir());
  stdfs::create_directory_symlink(videos, t.assets_dir());
  sweep_clock::wait_until_older(videos / "img_old.png");

  // The expected text has no JSON quotes, so only an error reply can match it.
  auto reply = t.invoke("delete_cache");
  EXPECT_EQ(reply ? reply->dump() : reply.error(),
            t.assets_dir().string() + " is a symbolic link, not a folder: it is not swept.");

  // The compression's sweep meets the same refusal, which does not stop the job.
  const auto mark = log_mark();
  auto compressed = t.invoke("compress_video", compress_request(clip("short"), "mp4"));
  ASSERT_TRUE(compressed.has_value()) << compressed.error();
  // No log line with a deleted count means the compression's sweep stopped at the refusal instead
  // of counting.
  EXPECT_EQ(count_records(mark, "lib::commands::ffmpeg",
                          "[main] Stale files deleted. Number of deleted files = 0"),
            0u);
  // The user's files must survive both sweeps.
  for (const char* name : {"holiday.mp4", "img_old.png"}) {
    EXPECT_TRUE(stdfs::exists(videos / name)) << name;
  }
}

}  // namespace
