// WebP through compress: quality against size, alpha, and an animation's frames, timing and
// loop count; the sharp conversion in bands against libwebp's own over the whole picture.
#include "optimizer/webp_codec.h"

#include <gtest/gtest.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include "optimizer/optimizer.h"
#include "optimizer_support.h"

namespace optimizer {
namespace {

using namespace optimizer::testing;

TEST(OptimizerWebP, RecompressionStaysCloseAndLowerQualityIsSmaller) {
  TempDir dir;
  const Raster src = photo(128, 96);
  write_bytes(dir / "in.webp", make_webp(src, 100, /*lossless=*/true));
  // Starting at 0, the first quality only needs a non-empty output. Each later one must be
  // strictly larger than the last: q20 < q75 < q95.
  uintmax_t previous = 0;
  for (uint32_t q : {20u, 75u, 95u}) {
    ASSERT_TRUE(compress(dir / "in.webp", dir / "out.webp", at_quality(q)).ok());
    EXPECT_GT(size_of(dir / "out.webp"), previous);
    previous = size_of(dir / "out.webp");
  }
  // Only the last output, at q95, is compared, against the losslessly stored source.
  EXPECT_LT(mean_abs_diff(decode_file(dir / "out.webp").raster, src), 4.0);
}

// The bands' margins must reach as far as the conversion's iterations do, and each band's rows
// land in their own place: the result is libwebp's own conversion of the whole picture.
TEST(OptimizerWebP, SharpConversionInBandsIsLibwebpsOwn) {
  struct Case {
    const char* name;
    Raster raster;
  } cases[] = {{"rgb, odd size", photo(301, 389)}, {"rgba", photo_rgba(260, 300)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Default options must lead encode_webp to the same bytes as the reference below: quality 75,
    // method 4 and sharp YUV in one WebPEncode call.
    auto ours = encode_webp(c.raster, WebPEncodeOptions{});
    ASSERT_TRUE(ours.has_value());
    WebPConfig config;
    ASSERT_TRUE(WebPConfigInit(&config));
    config.quality = 75;
    config.method = 4;
    config.use_sharp_yuv = 1;
    WebPPicture pic;
    ASSERT_TRUE(WebPPictureInit(&pic));
    // With ARGB input, the sharp RGB-to-YUV conversion happens inside WebPEncode over the whole
    // picture.
    pic.use_argb = 1;
    pic.width = static_cast<int>(c.raster.width);
    pic.height = static_cast<int>(c.raster.height);
    const int stride = static_cast<int>(c.raster.stride());
    ASSERT_TRUE(c.raster.format == PixelFormat::Rgba
                    ? WebPPictureImportRGBA(&pic, c.raster.pixels.data(), stride)
                    : WebPPictureImportRGB(&pic, c.raster.pixels.data(), stride));
    WebPMemoryWriter w;
    WebPMemoryWriterInit(&w);
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &w;
    // The result is kept, and the buffers are freed before the assertion, which can return early.
    const bool encoded = WebPEncode(&config, &pic) != 0;
    // The bytes are copied out before WebPMemoryWriterClear frees the writer's buffer.
    const Bytes whole(w.mem, w.mem + w.size);
    WebPPictureFree(&pic);
    WebPMemoryWriterClear(&w);
    ASSERT_TRUE(encoded);
    // EXPECT_TRUE reports only the expression, not the two byte buffers.
    EXPECT_TRUE(*ours == whole);
  }
}

TEST(OptimizerWebP, AlphaIsKept) {
  TempDir dir;
  const Raster src = photo_rgba(64, 48);
  write_bytes(dir / "in.webp", make_webp(src, 100, true));
  ASSERT_TRUE(compress(dir / "in.webp", dir / "out.webp", at_quality(75)).ok());
  const Raster out = decode_file(dir / "out.webp").raster;
  // The format is checked first, because the indexing below assumes 4 bytes per pixel with alpha
  // last.
  ASSERT_EQ(out.format, PixelFormat::Rgba);
  for (uint32_t x : {0u, 32u, 63u}) EXPECT_NEAR(out.row(10)[x * 4 + 3], src.row(10)[x * 4 + 3], 2);
}

struct WebPAnim {
  uint32_t frames = 0;
  uint32_t loop = 0;
  std::vector<int> timestamps;
};
// Reads the frame count, loop count and each frame's timestamp. An undecodable stream returns zero
// frames and no timestamps.
WebPAnim read_webp_animation(const Bytes& data) {
  // WebPData points into `data` without a copy, so `data` must outlive the decoder.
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
  // The loop count of 4 given here is what the check on a.loop expects back.
  write_bytes(dir / "in.webp", make_webp_animation(frames, 4));
  ASSERT_TRUE(compress(dir / "in.webp", dir / "out.webp", at_quality(75)).ok());
  const WebPAnim a = read_webp_animation(read_bytes(dir / "out.webp"));
  EXPECT_EQ(a.frames, 3u);
  EXPECT_EQ(a.loop, 4u);
  // The timestamps are running totals of the durations 100, 200 and 300: 100, 100 + 200 = 300 and
  // 300 + 300 = 600.
  EXPECT_EQ(a.timestamps, (std::vector<int>{100, 300, 600}));
}

}  // namespace
}  // namespace optimizer
