// The filter chain built from the interface's transform history, and the chain after "-vf".

#include "lib/ffmpeg/filters.h"

#include <gtest/gtest.h>

namespace {

using lib::ffmpeg::build_ffmpeg_filters;
using lib::ffmpeg::compression_filter_chain;
using json = framework::Json;

TEST(BuildFfmpegFilters, TransformHistoryBecomesFilters) {
  struct Case {
    const char* name;
    const char* history;
    const char* filters;
  };
  // A rotate value counts only as a JSON integer. It is reduced modulo 360 with its sign kept, so
  // 450 becomes 90 and -450 becomes -90, and ±270 turns the other way. Flips count only for true
  // booleans. Crop values round half away from zero and clamp to the 64-bit range, and missing or
  // non-number members become 0. Only the last crop is kept, and it moves to the end. Items that
  // are not objects with a text type are skipped.
  const Case cases[] = {
      {"empty list", "[]", ""},
      {"not a list", R"({"type":"rotate","value":90})", ""},
      {"rotate -90", R"([{"type":"rotate","value":-90}])", "transpose=2"},
      {"rotate 90", R"([{"type":"rotate","value":90}])", "transpose=1"},
      {"rotate 450 keeps the remainder 90", R"([{"type":"rotate","value":450}])", "transpose=1"},
      {"rotate -450 keeps the sign", R"([{"type":"rotate","value":-450}])", "transpose=2"},
      {"rotate -270", R"([{"type":"rotate","value":-270}])", "transpose=1"},
      {"rotate 270", R"([{"type":"rotate","value":270}])", "transpose=2"},
      {"rotate 180", R"([{"type":"rotate","value":180}])", "hflip,vflip"},
      {"rotate -180", R"([{"type":"rotate","value":-180}])", "hflip,vflip"},
      {"rotate 360", R"([{"type":"rotate","value":360}])", ""},
      {"rotate 45", R"([{"type":"rotate","value":45}])", ""},
      {"rotate with a fraction", R"([{"type":"rotate","value":90.0}])", ""},
      {"rotate with an exponent", R"([{"type":"rotate","value":9e1}])", ""},
      {"rotate beyond 64 bits", R"([{"type":"rotate","value":18446744073709551530}])", ""},
      {"rotate as text", R"([{"type":"rotate","value":"90"}])", ""},
      {"flip both", R"([{"type":"flip","value":{"horizontal":true,"vertical":true}}])",
       "hflip,vflip"},
      {"flip vertical only", R"([{"type":"flip","value":{"horizontal":false,"vertical":true}}])",
       "vflip"},
      {"flip given as text", R"([{"type":"flip","value":{"horizontal":"true"}}])", ""},
      {"flip given as 1", R"([{"type":"flip","value":{"horizontal":1}}])", ""},
      {"flip without value", R"([{"type":"flip"}])", ""},
      {"crop rounds half away from zero",
       R"([{"type":"crop","value":{"width":100.5,"height":50.4,"left":-0.5,"top":2}}])",
       "crop=101:50:-1:2"},
      {"crop without value", R"([{"type":"crop"}])", "crop=0:0:0:0"},
      {"crop with missing and non-number members",
       R"([{"type":"crop","value":{"width":"10","height":null,"left":7}}])", "crop=0:0:7:0"},
      {"crop saturates", R"([{"type":"crop","value":{"width":1e300,"height":-1e300}}])",
       "crop=9223372036854775807:-9223372036854775808:0:0"},
      {"only the last crop counts and comes last",
       R"([{"type":"crop","value":{"width":1,"height":1,"left":1,"top":1}},
           {"type":"rotate","value":90},
           {"type":"crop","value":{"width":320,"height":240,"left":8,"top":4}},
           {"type":"flip","value":{"horizontal":true,"vertical":false}}])",
       "transpose=1,hflip,crop=320:240:8:4"},
      {"steps are not merged", R"([{"type":"rotate","value":-90},{"type":"rotate","value":-90}])",
       "transpose=2,transpose=2"},
      {"type compared with case", R"([{"type":"Rotate","value":90}])", ""},
      {"items that are not objects or lack a text type",
       R"([5, "rotate", null, {"value":90}, {"type":7,"value":90},
           {"type":"rotate","value":-90}])",
       "transpose=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each history is parsed from text, so the cases can include a value beyond 64 bits and number
    // forms such as 9e1.
    EXPECT_EQ(build_ffmpeg_filters(json::parse(c.history)), c.filters);
  }
}

// The order is the transform filters, then scale=W:H when dimensions are given, then the even-size
// pad, which is always present. An absent history and an empty one both add nothing.
TEST(CompressionFilterChain, TransformsThenScaleThenPad) {
  const json hflip = json::parse(R"([{"type":"flip","value":{"horizontal":true}}])");
  const std::array<std::uint32_t, 2> hd{1280, 720};
  EXPECT_EQ(compression_filter_chain(std::nullopt, std::nullopt), "pad=ceil(iw/2)*2:ceil(ih/2)*2");
  EXPECT_EQ(compression_filter_chain(json::array(), std::nullopt), "pad=ceil(iw/2)*2:ceil(ih/2)*2");
  EXPECT_EQ(compression_filter_chain(std::nullopt, hd),
            "scale=1280:720,pad=ceil(iw/2)*2:ceil(ih/2)*2");
  EXPECT_EQ(compression_filter_chain(hflip, hd),
            "hflip,scale=1280:720,pad=ceil(iw/2)*2:ceil(ih/2)*2");
  EXPECT_EQ(compression_filter_chain(hflip, std::nullopt), "hflip,pad=ceil(iw/2)*2:ceil(ih/2)*2");
}

}  // namespace
