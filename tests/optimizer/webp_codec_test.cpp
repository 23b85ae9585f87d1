// WebP through compress: quality against size, alpha, and an animation's frames, timing and
// loop count.
#include <gtest/gtest.h>
#include <webp/demux.h>

#include "optimizer/optimizer.h"
#include "optimizer_support.h"

namespace optimizer {
namespace {

using namespace optimizer::testing;

TEST(OptimizerWebP, RecompressionStaysCloseAndLowerQualityIsSmaller) {
  TempDir dir;
  const Raster src = photo(128, 96);
  write_bytes(dir / "in.webp", make_webp(src, 100, /*lossless=*/true));
  uintmax_t previous = 0;
  for (uint32_t q : {20u, 75u, 95u}) {
    ASSERT_TRUE(compress(dir / "in.webp", dir / "out.webp", at_quality(q)).ok());
    EXPECT_GT(size_of(dir / "out.webp"), previous);
    previous = size_of(dir / "out.webp");
  }
  EXPECT_LT(mean_abs_diff(decode_file(dir / "out.webp").raster, src), 4.0);
}

TEST(OptimizerWebP, AlphaIsKept) {
  TempDir dir;
  const Raster src = photo_rgba(64, 48);
  write_bytes(dir / "in.webp", make_webp(src, 100, true));
  ASSERT_TRUE(compress(dir / "in.webp", dir / "out.webp", at_quality(75)).ok());
  const Raster out = decode_file(dir / "out.webp").raster;
  ASSERT_EQ(out.format, PixelFormat::Rgba);
  for (uint32_t x : {0u, 32u, 63u}) EXPECT_NEAR(out.row(10)[x * 4 + 3], src.row(10)[x * 4 + 3], 2);
}

struct WebPAnim {
  uint32_t frames = 0;
  uint32_t loop = 0;
  std::vector<int> timestamps;
};
WebPAnim read_webp_animation(const Bytes& data) {
  WebPData wd{data.data(), data.size()};
  WebPAnimDecoderOptions o;
  WebPAnimDecoderOptionsInit(&o);
  WebPAnimDecoder* dec = WebPAnimDecoderNew(&wd, &o);
  WebPAnim a;
  if (!dec) return a;
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(dec, &info);
  a.frames = info.frame_count;
  a.loop = info.loop_count;
  while (WebPAnimDecoderHasMoreFrames(dec)) {
    uint8_t* buf;
    int ts;
    WebPAnimDecoderGetNext(dec, &buf, &ts);
    a.timestamps.push_back(ts);
  }
  WebPAnimDecoderDelete(dec);
  return a;
}

TEST(OptimizerWebP, AnAnimationStaysAnimatedWithItsTiming) {
  TempDir dir;
  std::vector<AnimFrame> frames;
  for (uint32_t i = 0; i < 3; ++i) frames.push_back({photo_rgba(48, 32, i + 1), 100 * int(i + 1)});
  write_bytes(dir / "in.webp", make_webp_animation(frames, 4));
  ASSERT_TRUE(compress(dir / "in.webp", dir / "out.webp", at_quality(75)).ok());
  const WebPAnim a = read_webp_animation(read_bytes(dir / "out.webp"));
  EXPECT_EQ(a.frames, 3u);
  EXPECT_EQ(a.loop, 4u);
  EXPECT_EQ(a.timestamps, (std::vector<int>{100, 300, 600}));
}

}  // namespace
}  // namespace optimizer
