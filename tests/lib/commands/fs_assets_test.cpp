// delete_cache, and the one `assets` folder that start-up, the commands and the sweeps share.

#include <gtest/gtest.h>

#include <fstream>

#include "framework/core/utf8.h"
#include "sweep_clock.h"
#include "video_support.h"

namespace {

using namespace video_test;

// The outputs are named and replied in the data directory's display text, so start-up must make
// the folder of that text, and every part must write and sweep there, also when the home's path
// is not valid UTF-8.
TEST(AssetsFolder, StartUpTheRunnerAndTheImageCommandShareOneWhateverTheHomesBytes) {
  for (const std::string prefix : {"vorthanex-assets", "vorthanex-\xFF\xFE"}) {
    SCOPED_TRACE(framework::utf8::lossy(prefix));
    VideoApp t(prefix);
    const stdfs::path shown = framework::utf8::lossy(t.home().native());
    // Start-up makes the folders of the display text: a home of their own, outside the test's.
    struct RemovedAtEnd {
      stdfs::path path;
      ~RemovedAtEnd() {
        std::error_code ec;
        stdfs::remove_all(path, ec);
      }
    } shown_home{shown};
    const stdfs::path assets = shown / ".local/share/com.vorthanex.app/assets";
    EXPECT_TRUE(stdfs::is_directory(assets));

    auto thumbnail =
        t.invoke("generate_video_thumbnail", Json{{"videoPath", clip("odd").string()}});
    ASSERT_TRUE(thumbnail.has_value()) << thumbnail.error();
    const stdfs::path frame = (*thumbnail)["filePath"].get<std::string>();
    auto image = t.invoke("compress_image", Json{{"imagePath", frame.string()},
                                                 {"convertToExtension", "png"},
                                                 {"quality", nullptr},
                                                 {"dimensions", nullptr}});
    ASSERT_TRUE(image.has_value()) << image.error();
    const stdfs::path picture = (*image)["filePath"].get<std::string>();
    EXPECT_EQ(frame.parent_path(), assets);
    EXPECT_EQ(picture.parent_path(), assets);
    ASSERT_TRUE(stdfs::exists(frame));
    ASSERT_TRUE(stdfs::exists(picture));

    sweep_clock::wait_until_older(picture);
    auto cleared = t.invoke("delete_cache");
    ASSERT_TRUE(cleared.has_value()) << cleared.error();
    EXPECT_FALSE(stdfs::exists(frame));
    EXPECT_FALSE(stdfs::exists(picture));
  }
}

TEST(DeleteCache, EmptiesAssetsOfRegularFilesOnly) {
  VideoApp t;
  auto empty = t.invoke("delete_cache");
  ASSERT_TRUE(empty.has_value()) << empty.error();
  EXPECT_TRUE(empty->is_null());

  for (const char* name : {"a.mp4", "b.jpg", "img_x.png"})
    std::ofstream(t.assets_dir() / name) << "x";
  stdfs::create_directory(t.assets_dir() / "sub");
  std::ofstream(t.assets_dir() / "sub" / "kept.mp4") << "x";
  stdfs::create_symlink(t.assets_dir() / "a.mp4", t.assets_dir() / "link.mp4");
  sweep_clock::wait_until_older(t.assets_dir() / "img_x.png");
  auto cleared = t.invoke("delete_cache");
  ASSERT_TRUE(cleared.has_value()) << cleared.error();
  EXPECT_TRUE(cleared->is_null());
  EXPECT_EQ(t.asset_names(), (std::vector<std::string>{"link.mp4", "sub"}));
  EXPECT_TRUE(stdfs::exists(t.assets_dir() / "sub" / "kept.mp4"));
}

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
  stdfs::remove(t.assets_dir());
  stdfs::create_directory_symlink(videos, t.assets_dir());
  sweep_clock::wait_until_older(videos / "img_old.png");

  auto reply = t.invoke("delete_cache");
  EXPECT_EQ(reply ? reply->dump() : reply.error(),
            t.assets_dir().string() + " is a symbolic link, not a folder: it is not swept.");

  // The compression's sweep meets the same refusal, which does not stop the job.
  const auto mark = log_mark();
  auto compressed = t.invoke("compress_video", compress_request(clip("short"), "mp4"));
  ASSERT_TRUE(compressed.has_value()) << compressed.error();
  EXPECT_EQ(count_records(mark, "lib::commands::ffmpeg",
                          "[main] Stale files deleted. Number of deleted files = 0"),
            0u);
  for (const char* name : {"holiday.mp4", "img_old.png"}) {
    EXPECT_TRUE(stdfs::exists(videos / name)) << name;
  }
}

// FFmpeg writes on into an unlinked output, so a cache clearing under a running compression would
// leave its reply naming a file that is gone.
TEST(DeleteCache, LeavesTheOutputOfARunningCompressionAlone) {
  VideoApp t;
  std::ofstream(t.assets_dir() / "old.jpg") << "x";
  Json request = compress_request(clip("medium"), "mp4");
  request["videoId"] = "live-1";
  request["dimensions"] = Json::array({640, 480});
  auto future = t.invoke_async("compress_video", request);
  ASSERT_TRUE(t.main_window().wait_for("VideoCompressionProgress", 1, std::chrono::seconds(60)));
  const stdfs::path output = t.assets_dir() / "live-1.mp4";
  ASSERT_TRUE(stdfs::exists(output));
  sweep_clock::wait_until_older(output);
  ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "fixture: the compression ended before the cache was cleared";
  auto cleared = t.invoke("delete_cache");
  ASSERT_TRUE(cleared.has_value()) << cleared.error();
  EXPECT_EQ(t.asset_names(), (std::vector<std::string>{"live-1.mp4"}));

  auto reply = future.get();
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(probe(output).width, 640);
  // Once the job has answered, its output is an ordinary cache file again.
  ASSERT_TRUE(t.invoke("delete_cache").has_value());
  EXPECT_TRUE(t.asset_names().empty());
}

// Something else than a sweep can remove the output while FFmpeg writes it.
TEST(CompressVideo, AnOutputRemovedWhileItIsWrittenIsAFailureNotASuccess) {
  VideoApp t;
  Json request = compress_request(clip("medium"), "mkv");
  request["videoId"] = "gone-1";
  request["dimensions"] = Json::array({640, 480});
  auto future = t.invoke_async("compress_video", request);
  ASSERT_TRUE(t.main_window().wait_for("VideoCompressionProgress", 1, std::chrono::seconds(60)));
  ASSERT_TRUE(stdfs::remove(t.assets_dir() / "gone-1.mkv"));
  ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "fixture: the compression ended before its output was removed";
  auto reply = future.get();
  ASSERT_FALSE(reply.has_value()) << reply->dump();
  EXPECT_EQ(reply.error(),
            "The compressed video is missing: it was removed before the compression ended.");
}

}  // namespace
