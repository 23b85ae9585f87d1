#include "lib/fs/mime_sniffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/command.h"
#include "framework/core/mime_signatures.h"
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

std::string sniff_text(const std::string& head) {
  return std::string(framework::mime::sniff(
      std::span(reinterpret_cast<const unsigned char*>(head.data()), head.size())));
}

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
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y",
                                     "-f",           "lavfi",     "-i"};
    args.push_back(c.audio ? "sine=duration=0.2" : "testsrc=size=32x32:rate=25:duration=0.2");
    args.insert(args.end(), c.codec.begin(), c.codec.end());
    const fs::path out = dir_ / c.name;
    args.push_back(out.string());
    auto run = framework::Command("ffmpeg", args).output();
    ASSERT_TRUE(run && run->status.success()) << (run ? run->stderr_data : run.error());
    EXPECT_EQ(sniffed(out), c.mime);
  }
}

TEST(MimeSnifferSignatures, TellApartFormatsThatShareAContainerOrASyncWord) {
  using namespace std::string_literals;
  auto ftyp = [](const std::string& major, const std::string& compatible) {
    std::string box = std::string("\0\0\0", 3) + static_cast<char>(16 + compatible.size()) +
                      "ftyp" + major + std::string("\0\0\0\0", 4) + compatible;
    return box + std::string(16, '\0');
  };
  const std::pair<std::string, std::string> cases[] = {
      {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"RIFF\x10\0\0\0AVI LIST"s, "video/x-msvideo"},
      {"RIFF\x10\0\0\0WAVEfmt "s, "audio/wav"},
      {"RIFF\x10\0\0\0CDXAfmt "s, ""},
      {ftyp("isom", "isomiso2avc1mp41"), "video/mp4"},
      {ftyp("qt  ", "qt  "), "video/quicktime"},
      {ftyp("heic", "mif1heic"), "image/heic"},
      {ftyp("avif", "mif1avif"), "image/avif"},
      {ftyp("mif1", "mif1avif"), "image/avif"},
      {ftyp("mif1", "mif1heic"), "image/heif"},
      {ftyp("M4A ", "M4A mp42"), "audio/mp4"},
      {ftyp("3gp5", "3gp5isom"), "video/3gpp"},
      {std::string("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm", 16), "video/webm"},
      {std::string("\x1A\x45\xDF\xA3\xA3\x42\x86\x81\x01\x42\x82\x88matroska", 20),
       "video/x-matroska"},
      {"\xFF\xF1\x50\x80\x02\x1F\xFC"s, "audio/aac"},
      {"\xFF\xFB\x90\x64\x00\x00\x00"s, "audio/mpeg"},
      {"\xFF\xE9\x90\x64"s, ""},  // MPEG audio with the reserved version
      {"ID3\x04\0\0\0\0\0\x21"s, "audio/mpeg"},
      {std::string(257, '\0') + "ustar\x00"
                                "00",
       "application/x-tar"},
      {std::string("PK\x03\x04\x14\0", 6), "application/zip"},
      {std::string("\x1F\x8B\x08\0", 4), "application/gzip"},
      {std::string("\xFD"
                   "7zXZ\0",
                   6),
       "application/x-xz"},
      {std::string("BM\x36\x10\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18), "image/bmp"},
      {"BMW motor"s, ""},
      {"\xFF\xD8"s, ""},  // too short for any signature
      {"\x89PNG"s, ""},
      {""s, ""},
  };
  for (const auto& [head, mime] : cases) {
    EXPECT_EQ(sniff_text(head), mime) << testing::PrintToString(head);
  }
}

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

TEST_F(MimeSniffer, UnreadablePathsFailWithTheSystemsText) {
  EXPECT_EQ(sniffed(dir_), "error: Is a directory");
  EXPECT_EQ(sniffed(dir_ / "missing"), "error: No such file or directory");
}

}  // namespace
