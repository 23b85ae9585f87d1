// Sources as people have them, through the probe, the thumbnail and the compression against
// Debian's FFmpeg: phone clips turned by a display matrix, and sources that are odd in some other
// way. Each gives an output that plays and looks like its source, or a clear refusal.

#include <gtest/gtest.h>

#include <cctype>

#include "framework/core/command.h"
#include "video_support.h"

namespace {

using namespace video_test;
using Dims = std::array<int, 2>;

Json path_arg(const stdfs::path& p) { return Json{{"videoPath", p.string()}}; }

// FFmpeg's turn of a source by its display matrix, written out by hand: it turns by the negated
// angle that ffprobe reports.
std::string turn_by_hand(int rotation) {
  switch (((-rotation % 360) + 360) % 360) {
    case 90:
      return "transpose=clock";
    case 180:
      return "hflip,vflip";
    case 270:
      return "transpose=cclock";
    default:
      return "null";
  }
}

// One frame of the source as FFmpeg shows it after `filters`, turned by hand.
stdfs::path reference_frame(const stdfs::path& source, const std::string& filters,
                            const stdfs::path& out) {
  const std::string chain = turn_by_hand(probe(source).rotation) +
                            (filters.empty() ? "" : "," + filters) +
                            ",pad=ceil(iw/2)*2:ceil(ih/2)*2";
  framework::Command command(VORTHANEX_FFMPEG,
                             {"-v", "error", "-noautorotate", "-i", source.string(), "-vf", chain,
                              "-frames:v", "1", out.string(), "-y"});
  command.set_stdin(framework::Stdio::Null);
  auto made = command.output();
  EXPECT_TRUE(made && made->status.success()) << "fixture: reference " << chain;
  return out;
}

// The interface sends sizes and crops in the picture's pixels as the probe and the thumbnail give
// them; FFmpeg turns a phone clip before the filters. Each request is built from the probe's
// reply, as the screen builds it, and its output is compared with the same steps done by hand.
class RotatedSources : public testing::TestWithParam<std::string> {};

TEST_P(RotatedSources, TheChainKeepsTheShownShapeWithSquarePixels) {
  VideoApp t;
  {
    const std::string name = GetParam();
    const stdfs::path source = clip(name);
    auto info = t.invoke("get_video_info", path_arg(source));
    ASSERT_TRUE(info.has_value()) << info.error();
    const int w = (*info)["dimensions"][0], h = (*info)["dimensions"][1];
    const bool portrait = name == "rotated90" || name == "rotated270";
    EXPECT_EQ(Dims({w, h}), portrait ? Dims({108, 192}) : Dims({192, 108}));
    auto thumbnail = t.invoke("generate_video_thumbnail", path_arg(source));
    ASSERT_TRUE(thumbnail.has_value()) << thumbnail.error();
    const Probe frame = probe((*thumbnail)["filePath"].get<std::string>());
    EXPECT_EQ(Dims({frame.width, frame.height}), Dims({w, h}));

    const Json rotate_left = {{"type", "rotate"}, {"value", -90}};
    const auto crop = [](int cw, int ch, int left, int top) {
      return Json{{"type", "crop"},
                  {"value", {{"width", cw}, {"height", ch}, {"left", left}, {"top", top}}}};
    };
    struct Case {
      const char* name;
      Json dimensions;
      Json history;
      const char* by_hand;  // in FFmpeg's own expressions, independent of the probe
    };
    const Case cases[] = {
        {"as it is", nullptr, nullptr, ""},
        {"half size", Json::array({w / 2, h / 2}), nullptr, "scale=iw/2:ih/2"},
        {"a crop", nullptr, Json::array({crop(w / 2, h / 2, w / 4, 0)}), "crop=iw/2:ih/2:iw/4:0"},
        // Turned left, the picture is h wide and w high.
        {"rotate left and crop", nullptr, Json::array({rotate_left, crop(h / 2, w / 2, 0, 0)}),
         "transpose=cclock,crop=iw/2:ih/2:0:0"},
        {"rotate left and half size", Json::array({h / 2, w / 2}), Json::array({rotate_left}),
         "transpose=cclock,scale=iw/2:ih/2"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Json request = compress_request(source, "mp4");
      request["presetName"] =
          "thunderbolt";  // x264's faster default preset: the shape is the point
      request["dimensions"] = c.dimensions;
      request["transformsHistory"] = c.history;
      auto reply = t.invoke("compress_video", request);
      ASSERT_TRUE(reply.has_value()) << reply.error();
      const stdfs::path out = (*reply)["filePath"].get<std::string>();
      const stdfs::path ref = reference_frame(source, c.by_hand, t.home() / "reference.png");
      const Probe got = probe(out), want = probe(ref);
      EXPECT_EQ(Dims({got.width, got.height}), Dims({want.width, want.height}));
      EXPECT_EQ(got.sar, "1:1");
      EXPECT_EQ(got.rotation, 0);  // turned once, and no player turns it again
      EXPECT_EQ(dark_corners(out), dark_corners(ref));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EachTurn, RotatedSources,
                         testing::Values("landscape", "rotated90", "rotated270", "rotated180"));

// Converting (no preset) into each container, the interface's own sources included.
struct Source {
  const char* name;
  const char* clip;
  Json history;
  const char* info;  // the probe's reply after its duration
  bool thumbnail;
  Dims size;         // of the output; {0, 0}: refused
  const char* dark;  // its dark corners
  bool audio;
};

void PrintTo(const Source& source, std::ostream* os) { *os << source.name; }

std::vector<Source> sources() {
  const Json odd_crop =
      Json::array({{{"type", "crop"},
                    {"value", {{"width", 301}, {"height", 201}, {"left", 161}, {"top", 121}}}}});
  return {
      {"odd size",
       "odd641",
       nullptr,
       R"("dimensions":[641,479],"fps":25.0})",
       true,
       {642, 480},
       "TL",
       false},
      {"odd size, odd crop",
       "odd641",
       odd_crop,
       R"("dimensions":[641,479],"fps":25.0})",
       true,
       {302, 202},
       "TL",
       false},
      {"10-bit",
       "10bit",
       nullptr,
       R"("dimensions":[160,120],"fps":25.0})",
       true,
       {160, 120},
       "TL",
       false},
      // Matroska states no average rate for it.
      {"variable frame rate",
       "vfr",
       nullptr,
       R"("dimensions":[160,120],"fps":null})",
       true,
       {160, 120},
       "TL",
       false},
      {"two video streams",
       "two",
       nullptr,
       R"("dimensions":[160,120],"fps":25.0})",
       true,
       {160, 120},
       "TL",
       false},
      {"subtitles and an attachment",
       "subtitled",
       nullptr,
       R"("dimensions":[160,120],"fps":25.0})",
       true,
       {160, 120},
       "TL",
       true},
      {"audio only",
       "audio",
       nullptr,
       R"("dimensions":null,"fps":null})",
       false,
       {0, 0},
       "",
       false},
      {"audio with a cover",
       "cover",
       nullptr,
       R"("dimensions":null,"fps":null})",
       false,
       {0, 0},
       "",
       false},
  };
}

class OtherSources : public testing::TestWithParam<Source> {};

TEST_P(OtherSources, EachPlaysAndLooksLikeItsSourceOrIsRefusedClearly) {
  constexpr const char* kNoVideo = "The file has no video stream to compress.";
  VideoApp t;
  {
    const Source& c = GetParam();
    const stdfs::path source = clip(c.clip);
    auto info = t.invoke("get_video_info", path_arg(source));
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_TRUE((*info)["duration"].is_string()) << info->dump();
    EXPECT_TRUE(info->dump().ends_with(c.info)) << info->dump();

    auto thumbnail = t.invoke("generate_video_thumbnail", path_arg(source));
    if (c.thumbnail) {
      ASSERT_TRUE(thumbnail.has_value()) << thumbnail.error();
      EXPECT_EQ(dark_corners((*thumbnail)["filePath"].get<std::string>()), "TL");
    } else {
      ASSERT_FALSE(thumbnail.has_value()) << thumbnail->dump();
      EXPECT_EQ(thumbnail.error(), "Video is corrupted.");
    }

    for (const char* extension : {"mp4", "mov", "mkv", "webm", "avi"}) {
      SCOPED_TRACE(extension);
      Json request = compress_request(source, extension);
      request["presetName"] = nullptr;
      request["transformsHistory"] = c.history;
      auto reply = t.invoke("compress_video", request);
      if (c.size[0] == 0) {
        ASSERT_FALSE(reply.has_value()) << reply->dump();
        EXPECT_EQ(reply.error(), kNoVideo);
        continue;
      }
      ASSERT_TRUE(reply.has_value()) << reply.error();
      const stdfs::path out = (*reply)["filePath"].get<std::string>();
      const Probe p = probe(out);
      EXPECT_EQ(Dims({p.width, p.height}), c.size);
      // 8-bit 4:2:0: what every player and phone decodes.
      EXPECT_EQ(p.pix_fmt, "yuv420p");
      EXPECT_TRUE(p.profile == "High" || p.profile == "Profile 0") << p.profile;
      EXPECT_EQ(dark_corners(out), c.dark);
      EXPECT_EQ(p.has_audio, c.audio);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Each, OtherSources, testing::ValuesIn(sources()),
                         [](const testing::TestParamInfo<Source>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
