// compress_video through the dispatcher, against Debian's FFmpeg on clips made with lavfi.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "video_support.h"

namespace {

using namespace video_test;

// A generated name is 21 characters drawn from the same alphabet that a caller's videoId must use.
const std::regex kFreshId("[-_0-9a-zA-Z]{21}");

// Reads the file as raw bytes; a missing file leaves the stream failed and yields an empty string.
std::string file_text(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The x264 options string that libx264 writes into the stream, e.g. "... crf=28.0 ...".
std::string x264_option(const stdfs::path& file, const std::string& key) {
  const std::string data = file_text(file);
  // The search starts at libx264's options header, so a "key=" found elsewhere in the media bytes
  // is never taken.
  const auto at = data.find("x264 - core");
  // An empty result makes the caller's EXPECT fail with a readable value instead of throwing.
  if (at == std::string::npos) return "";
  const auto opt = data.find(" " + key + "=", at);
  if (opt == std::string::npos) return "";
  // This skips the leading space, the key and "="; for "crf" in " crf=28.0 ", begin lands on the
  // "2" and the value runs up to the next space, giving "28.0".
  const auto begin = opt + key.size() + 2;
  return data.substr(begin, data.find(' ', begin) - begin);
}

// The source clip "odd" is 161x121. The pad filter rounds each side up to even, so ceil(161/2)*2 =
// 162 and ceil(121/2)*2 = 122 in every container.
TEST(CompressVideo, EachContainerHoldsTheCompressedVideoWithItsAudio) {
  VideoApp t;
  struct Case {
    const char* extension;
    const char* format;  // ffprobe's format_name
    const char* codec;
  };
  const Case cases[] = {
      {"mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264"},
      {"mov", "mov,mp4,m4a,3gp,3g2,mj2", "h264"},
      {"mkv", "matroska,webm", "h264"},
      {"webm", "matroska,webm", "vp9"},
      {"avi", "avi", "h264"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    Json request = compress_request(clip("odd"), c.extension);
    // A distinct videoId per container gives a known output name and keeps the cases from sharing
    // one file.
    request["videoId"] = std::string("job-") + c.extension;
    auto reply = t.invoke("compress_video", request);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    const std::string name = std::string("job-") + c.extension + "." + c.extension;
    const stdfs::path out = t.assets_dir() / name;
    // Both sides are compared as dumped text, so the reply's key order must also match.
    EXPECT_EQ(reply->dump(), (Json{{"fileName", name},
                                   {"filePath", out.string()},
                                   {"actualEncoder", "cpu"},
                                   {"actualEncoderLabel", "CPU (libx264)"},
                                   {"didFallbackToCpu", false}})
                                 .dump());
    const Probe p = probe(out);
    EXPECT_EQ(p.format_name, c.format);
    EXPECT_EQ(p.video_codec, c.codec);
    EXPECT_EQ(p.width, 162);  // padded to even dimensions
    EXPECT_EQ(p.height, 122);
    EXPECT_TRUE(p.has_audio);
  }
  // Once all jobs have finished, no FFmpeg child process may still be running after two seconds.
  EXPECT_TRUE(no_children_within(std::chrono::seconds(2)));
}

TEST(CompressVideo, PresetAndQualityReachTheEncoder) {
  VideoApp t;
  struct Case {
    const char* name;
    Json preset;
    int quality;
    const char* crf;
    const char* subme;    // 8 for x264's slow preset, 7 for its default
    const char* pix_fmt;  // the 4:4:4 source always becomes 4:2:0, which every player plays
    bool faststart;
  };
  // Quality maps onto the crf, so 0 gives 36, 50 gives 30 and 100 gives 24. Ironclad uses x264's
  // slow preset (subme 8) and thunderbolt uses its default (subme 7). Both presets add faststart;
  // with no preset, moov stays after mdat.
  const Case cases[] = {
      {"ironclad q0", "ironclad", 0, "36.0", "8", "yuv420p", true},
      {"ironclad q100", "", 100, "24.0", "8", "yuv420p", true},
      {"thunderbolt q101", "thunderbolt", 101, "28.0", "7", "yuv420p", true},
      {"Thunderbolt is ironclad", "Thunderbolt", 67, "28.0", "8", "yuv420p", true},
      {"no preset q50", nullptr, 50, "30.0", "7", "yuv420p", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json request = compress_request(clip("odd"), "mp4");
    // A nullptr case sets presetName to JSON null, which is the "no preset" request.
    request["presetName"] = c.preset;
    request["quality"] = c.quality;
    auto reply = t.invoke("compress_video", request);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    const stdfs::path out = (*reply)["filePath"].get<std::string>();
    EXPECT_EQ(x264_option(out, "crf"), c.crf);
    EXPECT_EQ(x264_option(out, "subme"), c.subme);
    EXPECT_EQ(probe(out).pix_fmt, c.pix_fmt);
    const std::string data = file_text(out);
    // Faststart puts the moov index before the media data, so the first "moov" precedes the first
    // "mdat".
    EXPECT_EQ(data.find("moov") < data.find("mdat"), c.faststart);
  }
}

TEST(CompressVideo, TransformsApplyInOrderThenScaleAndFrameRate) {
  VideoApp t;
  const Json hflip = {{"type", "flip"}, {"value", {{"horizontal", true}, {"vertical", false}}}};
  const Json vflip = {{"type", "flip"}, {"value", {{"horizontal", false}, {"vertical", true}}}};
  const Json rotate90 = {{"type", "rotate"}, {"value", 90}};
  const Json rotate_back = {{"type", "rotate"}, {"value", -90}};
  const Json crop = {{"type", "crop"},
                     {"value", {{"width", 80.5}, {"height", 100.4}, {"left", 10.5}, {"top", 2}}}};
  struct Case {
    const char* name;
    Json history;
    Json dimensions;
    Json fps;
    int width, height;
    // The letters name the corners: T or B for top or bottom, then L or R for left or right.
    const char* dark;  // the source is dark top left only
    const char* rate;
  };
  // transpose=1 turns clockwise. "flip then rotate" moves the dark corner from TL to TR, then to
  // BR. "rotate then flip" moves it from TL to TR and back to TL. The crop rounds 80.5 and 100.4
  // to 81x100, and the pad then makes that 82x100. A rate of 29.97 is stored as 2997/100.
  const Case cases[] = {
      {"no history", nullptr, nullptr, nullptr, 162, 122, "TL", "25/1"},
      {"empty history", Json::array(), nullptr, nullptr, 162, 122, "TL", "25/1"},
      {"horizontal flip", Json::array({hflip}), nullptr, nullptr, 162, 122, "TR", "25/1"},
      {"vertical flip", Json::array({vflip}), nullptr, nullptr, 162, 122, "BL", "25/1"},
      {"rotate -90", Json::array({rotate_back}), nullptr, nullptr, 122, 162, "BL", "25/1"},
      {"flip then rotate", Json::array({hflip, rotate90}), nullptr, nullptr, 122, 162, "BR",
       "25/1"},
      {"rotate then flip", Json::array({rotate90, hflip}), nullptr, nullptr, 122, 162, "TL",
       "25/1"},
      // The crop comes after the rotation wherever it stands: 121x161 cropped to 81x100.
      {"crop with fractions", Json::array({crop, rotate_back}), nullptr, nullptr, 82, 100, "",
       "25/1"},
      {"dimensions", nullptr, Json::array({100, 60}), nullptr, 100, 60, "TL", "25/1"},
      {"the largest dimensions", nullptr, Json::array({8192, 4}), nullptr, 8192, 4, "", "25/1"},
      {"fps", nullptr, nullptr, "10", 162, 122, "TL", "10/1"},
      {"fps with a fraction", nullptr, nullptr, "29.97", 162, 122, "TL", "2997/100"},
      {"fps 60", nullptr, nullptr, "60", 162, 122, "TL", "60/1"},
      {"the highest fps", nullptr, nullptr, "240", 162, 122, "TL", "240/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // mkv is chosen because it keeps an exact stream frame rate for each case.
    Json request = compress_request(clip("odd"), "mkv");
    request["transformsHistory"] = c.history;
    request["dimensions"] = c.dimensions;
    request["fps"] = c.fps;
    auto reply = t.invoke("compress_video", request);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    const stdfs::path out = (*reply)["filePath"].get<std::string>();
    const Probe p = probe(out);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.frame_rate, c.rate);
    // An empty dark string skips the corner check, for results that no longer show the source's
    // dark corner in a known place.
    if (*c.dark) {
      EXPECT_EQ(dark_corners(out), c.dark);
    }
  }
}

TEST(CompressVideo, MutedOutputHasNoAudioStream) {
  VideoApp t;
  for (const bool mute : {true, false}) {
    Json request = compress_request(clip("odd"), "mov");
    request["shouldMuteVideo"] = mute;
    auto reply = t.invoke("compress_video", request);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    // Only the audio stream depends on shouldMuteVideo; the job succeeds in both cases.
    EXPECT_EQ(probe((*reply)["filePath"].get<std::string>()).has_audio, !mute);
  }
}

TEST(CompressVideo, OnlyAnIdentifierOfTheAlphabetNamesTheOutput) {
  VideoApp t;
  // The ids cover valid names, null, path separators, a dot, a blank, the empty string, a
  // parent-directory escape and a non-ASCII letter.
  const Json ids[] = {"batch-3", "x_Y-9", nullptr, "a/b", "a.b", "a b", "", "../../escape", "é"};
  for (const Json& id : ids) {
    SCOPED_TRACE(id.dump());
    const auto before = t.asset_names();
    Json request = compress_request(clip("short"), "mov");
    request["videoId"] = id;
    auto reply = t.invoke("compress_video", request);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    const std::string name = (*reply)["fileName"];
    // Strips the four characters of ".mov" to get the name's stem.
    const std::string stem = name.substr(0, name.size() - 4);
    // An id is used as given only when it is a non-empty string made entirely of letters, digits,
    // "-" and "_"; any other id gets a fresh generated name.
    const bool valid = id.is_string() &&
                       id.get<std::string>().find_first_not_of(
                           "_-0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN"
                           "OPQRSTUVWXYZ") == std::string::npos &&
                       !id.get<std::string>().empty();
    if (valid) {
      EXPECT_EQ(stem, id.get<std::string>());
    } else {
      EXPECT_TRUE(std::regex_match(stem, kFreshId)) << stem;
    }
    EXPECT_EQ(name.substr(stem.size()), ".mov");
    EXPECT_EQ((*reply)["filePath"], (t.assets_dir() / name).string());
    EXPECT_TRUE(stdfs::is_regular_file(t.assets_dir() / name));
    // Exactly one new entry, and it is in assets.
    auto after = t.asset_names();
    // The count grows by one, or by nothing when the job rewrote a file of the same name.
    EXPECT_EQ(
        after.size(),
        before.size() + (std::find(before.begin(), before.end(), name) == before.end() ? 1u : 0u));
  }
  // The rejected traversal ids created nothing above app data, nothing in it, and no subdirectory
  // inside assets.
  EXPECT_FALSE(stdfs::exists(t.app_data_dir().parent_path() / "escape.mov"));
  EXPECT_FALSE(stdfs::exists(t.app_data_dir() / "escape.mov"));
  EXPECT_FALSE(stdfs::exists(t.assets_dir() / "a"));
}

constexpr const char* kInvalidFps =
    "Invalid fps: give a frame rate above 0 and up to 240 as a plain decimal number, such as 30 "
    "or 29.97.";

constexpr const char* kInvalidDimensions =
    "Invalid dimensions: the width and the height can be at most 8192 pixels.";

// Every rejected request must give its exact message, leave no FFmpeg child, write nothing into
// assets, and log exactly one stale-file sweep.
TEST(CompressVideo, BadInputGivesTheMessageAndLeavesNoChild) {
  VideoApp t;
  const stdfs::path text = t.home() / "notes.mp4";
  std::ofstream(text) << "this is not a video\n";
  struct Case {
    const char* name;
    Json request;
    const char* message;
  };
  // Copies the request and replaces one key, so each case changes a single field of the good
  // request.
  auto with = [](Json request, const char* key, Json value) {
    request[key] = std::move(value);
    return request;
  };
  const Json good = compress_request(clip("short"), "mp4");
  const Case cases[] = {
      {"not a video", compress_request(text, "mp4"), "Video is corrupted."},
      {"missing file", compress_request(t.home() / "gone.mp4", "mp4"), "Video is corrupted."},
      // A rate is a plain decimal above 0 and up to 240; FFmpeg would take these as expressions
      // or names, and "1e9" as a billion frames for each second of video.
      {"empty fps", with(good, "fps", ""), kInvalidFps},
      {"fps 1e9", with(good, "fps", "1e9"), kInvalidFps},
      {"fps 0", with(good, "fps", "0"), kInvalidFps},
      {"fps 0.0", with(good, "fps", "0.0"), kInvalidFps},
      {"fps -5", with(good, "fps", "-5"), kInvalidFps},
      {"fps with a filter", with(good, "fps", "30,scale=2:2"), kInvalidFps},
      {"fps ntsc", with(good, "fps", "ntsc"), kInvalidFps},
      {"fps with a blank", with(good, "fps", " 30"), kInvalidFps},
      {"fps 30/1", with(good, "fps", "30/1"), kInvalidFps},
      {"fps 30.", with(good, "fps", "30."), kInvalidFps},
      {"fps .5", with(good, "fps", ".5"), kInvalidFps},
      {"fps 240.01", with(good, "fps", "240.01"), kInvalidFps},
      // Both encoders refuse sides above 16384, and far above it FFmpeg spends gigabytes and a
      // minute before it fails.
      {"width above the bound", with(good, "dimensions", Json::array({8193, 100})),
       kInvalidDimensions},
      {"height above the bound", with(good, "dimensions", Json::array({100, 8193})),
       kInvalidDimensions},
      {"far above the bound", with(good, "dimensions", Json::array({1920960, 1080540})),
       kInvalidDimensions},
      {"upper-case extension", with(good, "convertToExtension", "MP4"),
       "Invalid convert to extension."},
      {"dotted extension", with(good, "convertToExtension", ".mp4"),
       "Invalid convert to extension."},
      {"unknown extension", with(good, "convertToExtension", "m4v"),
       "Invalid convert to extension."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Marks the log position, so that count_records sees only the records written by this
    // invocation.
    const auto mark = log_mark();
    // The 30-second limit bounds each call, so a request that set FFmpeg to work on a huge frame
    // would fail the test instead of hanging it.
    auto reply = t.invoke("compress_video", c.request, std::chrono::seconds(30));
    ASSERT_FALSE(reply.has_value()) << reply->dump();
    EXPECT_EQ(reply.error(), c.message);
    EXPECT_TRUE(child_pids().empty());
    // The sweep ran before anything else was looked at.
    EXPECT_EQ(count_records(mark, "lib::commands::ffmpeg",
                            "[main] Stale files deleted. Number of deleted files = 0"),
              1u);
  }
  // None of the rejected requests left a file in assets.
  EXPECT_TRUE(t.asset_names().empty());
}

// A file named like a video that holds a playlist makes FFmpeg read other local files when it
// picks the demuxer from the content; the demuxers are restricted to the video containers.
TEST(CompressVideo, APlaylistDisguisedAsAVideoReadsNoOtherFile) {
  VideoApp t;
  stdfs::copy_file(clip("medium"), t.home() / "private.mp4");
  const std::pair<const char*, std::string> disguises[] = {
      {"ffconcat", "ffconcat version 1.0\nfile 'private.mp4'\n"},
      {"hls", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:8,\nprivate.mp4\n#EXT-X-ENDLIST\n"},
  };
  // Each disguise holds text in a playlist format that points at private.mp4 and carries an .mp4
  // name.
  for (const auto& [kind, content] : disguises) {
    SCOPED_TRACE(kind);
    const stdfs::path disguised = t.home() / (std::string(kind) + "-clip.mp4");
    std::ofstream(disguised) << content;
    auto compressed = t.invoke("compress_video", compress_request(disguised, "mkv"));
    ASSERT_FALSE(compressed.has_value());
    EXPECT_EQ(compressed.error(), "Video is corrupted.");
    auto thumbnail = t.invoke("generate_video_thumbnail", Json{{"videoPath", disguised.string()}});
    ASSERT_FALSE(thumbnail.has_value());
    EXPECT_EQ(thumbnail.error(), "Video is corrupted.");
    // get_video_info still succeeds on a file FFmpeg refuses, and simply reports every field as
    // null.
    auto info = t.invoke("get_video_info", Json{{"videoPath", disguised.string()}});
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(info->dump(), R"({"duration":null,"dimensions":null,"fps":null})");
  }
  EXPECT_TRUE(t.asset_names().empty());
}

}  // namespace
