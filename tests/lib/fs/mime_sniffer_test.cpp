/*
 * Checks lib::mime::sniff_file against real files and expects the type to come from their content.
 * The inputs are images written by the fixtures, short video and audio files made by the system's
 * ffmpeg from lavfi sources, text and unknown bytes, and paths that cannot be read. Each test
 * writes into a fresh temporary folder, which the fixture makes in SetUp and removes in TearDown.
 * The sniffed helper folds a type, an empty "no type" and a failure into one string, so each check
 * is a single EXPECT_EQ.
 */
#include "lib/fs/mime_sniffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/command.h"
#include "image_fixtures.h"
#include "support/test_app.h"

namespace {

namespace fs = std::filesystem;
namespace fx = image_fixtures;

class MimeSniffer : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = framework::testing::make_temp_dir("mime"); }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

std::string sniffed(const fs::path& path) {
  auto mime = lib::mime::sniff_file(path);
  return mime ? *mime : "error: " + mime.error();
}

TEST_F(MimeSniffer, NamesRealImageFilesByContent) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.jpg", "image/jpeg"},  {"a.png", "image/png"},  {"a.gif", "image/gif"},
      {"a.webp", "image/webp"}, {"a.tif", "image/tiff"},
  };
  for (const auto& [name, mime] : cases) {
    fx::write_photo(dir_ / name, {.width = 16, .height = 16});
    // The name plays no part.
    fs::rename(dir_ / name, dir_ / (std::string(name) + ".bin"));
    EXPECT_EQ(sniffed(dir_ / (std::string(name) + ".bin")), mime) << name;
  }
}

TEST_F(MimeSniffer, NamesRealVideoAndAudioFilesByContent) {
  struct Case {
    const char* name;
    std::vector<std::string> codec;  // extra arguments before the output
    const char* mime;
    bool audio;
  };
  const Case cases[] = {
      {"v.mp4", {"-c:v", "libx264"}, "video/mp4", false},
      {"v.mov", {"-c:v", "libx264"}, "video/quicktime", false},
      {"v.mkv", {"-c:v", "libx264"}, "video/x-matroska", false},
      {"v.webm", {"-c:v", "libvpx-vp9"}, "video/webm", false},
      {"v.avi", {"-c:v", "mpeg4"}, "video/x-msvideo", false},
      {"v.mpg", {"-c:v", "mpeg1video"}, "video/mpeg", false},
      {"v.ts", {"-c:v", "mpeg2video"}, "video/mp2t", false},
      {"v.flv", {"-c:v", "flv"}, "video/x-flv", false},
      {"v.ogv", {"-c:v", "libtheora"}, "video/ogg", false},
      {"a.mp3", {"-c:a", "libmp3lame"}, "audio/mpeg", true},
      {"a.wav", {}, "audio/wav", true},
      {"a.flac", {}, "audio/flac", true},
      {"a.ogg", {"-c:a", "libvorbis"}, "audio/ogg", true},
      {"a.m4a", {"-c:a", "aac"}, "audio/mp4", true},
      {"a.aac", {"-c:a", "aac"}, "audio/aac", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // ffmpeg picks the container from the output file's extension. Each case's name therefore sets
    // the container, and the codec arguments only choose what goes inside it.
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y",
                                     "-f",           "lavfi",     "-i"};
    // 0.2 s of sine or of a 32x32 test pattern keeps each file small and quick to make.
    args.push_back(c.audio ? "sine=duration=0.2" : "testsrc=size=32x32:rate=25:duration=0.2");
    args.insert(args.end(), c.codec.begin(), c.codec.end());
    const fs::path out = dir_ / c.name;
    args.push_back(out.string());
    auto run = framework::Command("ffmpeg", args).output();
    // On failure the message shows ffmpeg's stderr, or the launch error when the command did not
    // run at all.
    ASSERT_TRUE(run && run->status.success()) << (run ? run->stderr_data : run.error());
    EXPECT_EQ(sniffed(out), c.mime);
  }
}

// Plain text, an empty file and 9000 bytes of one repeated value all give an empty type rather
// than an error.
TEST_F(MimeSniffer, TextAndUnknownContentHaveNoType) {
  for (const auto& [name, content] :
       std::vector<std::pair<std::string, std::string>>{{"notes.txt", "Shopping list:\n- milk\n"},
                                                        {"empty.bin", ""},
                                                        {"data.bin", std::string(9000, '\x01')}}) {
    std::vector<std::uint8_t> bytes(content.begin(), content.end());
    fx::write_bytes(dir_ / name, bytes);
    EXPECT_EQ(sniffed(dir_ / name), "") << name;
  }
}

// A folder and a missing path both fail, carrying the system's error text rather than an empty
// type.
TEST_F(MimeSniffer, UnreadablePathsFailWithTheSystemsText) {
  EXPECT_EQ(sniffed(dir_), "error: Is a directory");
  EXPECT_EQ(sniffed(dir_ / "missing"), "error: No such file or directory");
}

}  // namespace
