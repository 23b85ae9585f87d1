// PNG through compress: the lossless encoder's smallest exact layout at every level, the chunks
// it keeps, the refusal of an animated PNG, and the lossy palette path.
#include <gtest/gtest.h>
#include <spng.h>

#include <cstring>
#include <functional>

#include "handles/free_with.h"
#include "optimizer/deflate.h"
#include "optimizer/optimizer.h"
#include "optimizer/png_decoder.h"
#include "optimizer_support.h"

namespace optimizer {
namespace {

using namespace optimizer::testing;

// Holds the colour type and bit depth read from an output's IHDR.
struct PngInfo {
  uint8_t color_type, bit_depth;
};
// After the 8-byte signature, 4-byte length, 4-byte type and 4 bytes each of width and height,
// byte 24 is the bit depth and byte 25 the colour type.
PngInfo png_info(const Bytes& png) { return {png[25], png[24]}; }

// Walks the chunks from offset 8 and stops when fewer than 8 bytes remain for a length and type.
// Each step skips 12 + len: the length, type and CRC fields plus the data.
bool has_chunk(const Bytes& png, const char* type) {
  for (size_t at = 8; at + 8 <= png.size();) {
    // The first byte is widened to size_t before its 24-bit shift.
    const size_t len = size_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    if (std::memcmp(&png[at + 4], type, 4) == 0) return true;
    at += 12 + len;
  }
  return false;
}

// Writes each 16-bit sample big-endian, as PNG stores it.
Bytes be16(std::span<const uint16_t> v) {
  Bytes b;
  for (uint16_t x : v) b.insert(b.end(), {uint8_t(x >> 8), uint8_t(x)});
  return b;
}

// Each case pairs an input PNG with a rule the output's colour type and bit depth must meet. Every
// case is also decoded exactly on both sides, so the pixels must match.
TEST(OptimizerPngLossless, EveryPixelSurvivesInTheSmallestLayout) {
  const uint32_t w = 40, h = 30, n = w * h;
  const Raster ph = photo(w, h);
  const Raster ph_rgba = photo_rgba(w, h);
  struct Case {
    const char* name;
    Bytes png;
    std::function<bool(PngInfo)> layout_ok;
  };
  std::vector<Case> cases;
  {  // black and white only: one bit per pixel
    Bytes g(n);
    // (i / 7) % 2 alternates runs of 7 black and 7 white pixels on a grey type 0 input. Only two
    // levels exist, so 1 bit per pixel is expected.
    for (uint32_t i = 0; i < n; ++i) g[i] = (i / 7) % 2 ? 255 : 0;
    cases.push_back(
        {"two gray levels", make_png(w, h, 0, 8, g), [](PngInfo i) { return i.bit_depth == 1; }});
  }
  {  // RGBA whose transparent pixels all share one colour: a colour key instead of alpha
    Raster r = *convert_raster(ph, PixelFormat::Rgba);
    // Every third pixel becomes colour 1, 2, 3 with alpha 0. Since every transparent pixel shares
    // that colour, the output must be 8-bit RGB (type 2), not RGBA.
    for (uint32_t i = 0; i < n; i += 3) std::memcpy(&r.pixels[i * 4], "\x01\x02\x03\x00", 4);
    cases.push_back({"binary alpha, one hidden colour", make_png(r),
                     [](PngInfo i) { return i.color_type == 2 && i.bit_depth == 8; }});
  }
  {  // transparent pixels hiding different colours must keep them
    Raster r = ph_rgba;
    // Every fifth pixel gets alpha 0 but keeps its photo colour. These differing hidden colours
    // force RGBA, type 6.
    for (uint32_t i = 0; i < n; i += 5) r.pixels[i * 4 + 3] = 0;
    cases.push_back(
        {"hidden colours kept", make_png(r), [](PngInfo i) { return i.color_type == 6; }});
  }
  cases.push_back({"opaque RGBA drops alpha", make_png(*convert_raster(ph, PixelFormat::Rgba)),
                   [](PngInfo i) { return i.color_type == 2; }});
  cases.push_back({"gray with alpha", make_png(*convert_raster(ph_rgba, PixelFormat::GrayAlpha)),
                   [](PngInfo i) { return i.color_type == 4 && i.bit_depth == 8; }});
  {  // 100 translucent colours: a palette with tRNS
    Raster r = ph_rgba;
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t* p = &r.pixels[i * 4];
      // Only 100 distinct RGBA values occur, so a palette (type 3) can hold them all.
      const uint8_t k = static_cast<uint8_t>(i % 100);
      p[0] = k, p[1] = uint8_t(k * 2), p[2] = uint8_t(255 - k), p[3] = uint8_t(k * 2 + 50);
    }
    cases.push_back(
        {"palette with translucency", make_png(r), [](PngInfo i) { return i.color_type == 3; }});
  }
  {  // real 16-bit samples stay 16-bit; 16-bit samples holding 8-bit values become 8-bit
    std::vector<uint16_t> deep(n * 3), shallow(n * 3);
    for (uint32_t i = 0; i < n * 3; ++i) {
      // Adding i % 3 makes the low byte differ from the high byte for two channels in three, so
      // the samples cannot be narrowed. The shallow samples are v × 257, with both bytes equal,
      // and fit in 8 bits.
      deep[i] = static_cast<uint16_t>(ph.pixels[i] * 257 + (i % 3));
      shallow[i] = static_cast<uint16_t>(ph.pixels[i] * 257);
    }
    cases.push_back({"16-bit detail", make_png(w, h, 2, 16, be16(deep)),
                     [](PngInfo i) { return i.bit_depth == 16; }});
    cases.push_back({"16-bit holding 8-bit values", make_png(w, h, 2, 16, be16(shallow)),
                     [](PngInfo i) { return i.bit_depth == 8; }});
  }
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir / "in.png", c.png);
    ASSERT_TRUE(compress(dir / "in.png", dir / "out.png", at_quality(100)).ok());
    const Bytes out = read_bytes(dir / "out.png");
    EXPECT_TRUE(c.layout_ok(png_info(out)))
        << int(png_info(out).color_type) << "/" << int(png_info(out).bit_depth);
    auto a = decode_png_exact(c.png), b = decode_png_exact(out);
    ASSERT_TRUE(a.has_value() && b.has_value());
    // If the output was narrowed from 16 to 8 bits, the source buffer holds two bytes per sample
    // where the output holds one.
    if (a->sixteen == b->sixteen) {
      EXPECT_EQ(a->rgba, b->rgba);
    } else {  // narrowed: every 16-bit sample must be its 8-bit value times 257
      ASSERT_EQ(a->rgba.size(), b->rgba.size() * 2);
      for (size_t i = 0; i < b->rgba.size(); ++i) {
        uint16_t v;
        // Reads a 16-bit sample from the decoder's buffer and requires it to be the 8-bit output
        // value × 257, so 0x80 must be 0x8080.
        std::memcpy(&v, &a->rgba[2 * i], 2);
        ASSERT_EQ(v, b->rgba[i] * 257) << i;
      }
    }
  }
}

// All seven levels must decode exactly to the source. Each level's file is compared only with
// level 0's size, not with the level before it.
TEST(OptimizerPngLossless, ExactAtEveryOptimisationLevelAndHigherLevelsAreNoLarger) {
  TempDir dir;
  write_bytes(dir / "in.png", make_png(photo_rgba(96, 64)));
  const Bytes expected = decode_png_exact(read_bytes(dir / "in.png"))->rgba;
  uintmax_t level0 = 0;
  for (uint8_t level = 0; level <= 6; ++level) {
    SCOPED_TRACE(int(level));
    OptimizerParams p = at_quality(100);
    p.png_optimization_level = level;
    ASSERT_TRUE(compress(dir / "in.png", dir / "out.png", p).ok());
    EXPECT_EQ(decode_png_exact(read_bytes(dir / "out.png"))->rgba, expected);
    if (level == 0)
      level0 = size_of(dir / "out.png");
    else
      EXPECT_LE(size_of(dir / "out.png"), level0);
  }
}

TEST(OptimizerPngLossless, DropsTextButKeepsTheColourProfile) {
  TempDir dir;
  const Picture icc = decode_file(fixture("icc_photo.jpg"));
  // A PNG with an iCCP and a tEXt chunk, made by converting and then adding the text.
  const Raster ph = photo(32, 24);
  // The encoder writes into memory and is released through spng_ctx_free when the pointer goes out
  // of scope.
  std::unique_ptr<spng_ctx, handles::FreeWith<spng_ctx_free>> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  // A 32 × 24 IHDR with 8-bit RGB (colour type 2), matching the photo's pixel layout.
  spng_ihdr ihdr{32, 24, 8, 2, 0, 0, 0};
  spng_set_ihdr(ctx.get(), &ihdr);
  // The ICC profile is taken from a fixture JPEG and stored under the name "wide".
  Bytes profile = icc.meta.icc;
  spng_iccp iccp{};
  std::strcpy(iccp.profile_name, "wide");
  iccp.profile_len = profile.size();
  iccp.profile = reinterpret_cast<char*>(profile.data());
  spng_set_iccp(ctx.get(), &iccp);
  char text[] = "secret";
  spng_text t{};
  std::strcpy(t.keyword, "Comment");
  t.type = SPNG_TEXT;
  t.length = 6;
  t.text = text;
  spng_set_text(ctx.get(), &t, 1);
  ASSERT_EQ(spng_encode_image(ctx.get(), ph.pixels.data(), ph.pixels.size(), SPNG_FMT_PNG,
                              SPNG_ENCODE_FINALIZE),
            0);
  size_t len = 0;
  int err = 0;
  void* buf = spng_get_png_buffer(ctx.get(), &len, &err);
  // The finished PNG buffer is written to in.png and then freed.
  write_bytes(dir / "in.png", {static_cast<uint8_t*>(buf), len});
  std::free(buf);
  // Both the lossless path (100) and the lossy path (75) must drop the text chunk and carry the
  // profile bytes through unchanged.
  for (uint32_t q : {100u, 75u}) {
    ASSERT_TRUE(compress(dir / "in.png", dir / "out.png", at_quality(q)).ok());
    const Bytes out = read_bytes(dir / "out.png");
    EXPECT_FALSE(has_chunk(out, "tEXt"));
    EXPECT_TRUE(has_chunk(out, "iCCP"));
    EXPECT_EQ(decode_png_exact(out)->meta.icc, profile);
  }
}

TEST(OptimizerPngLossless, AnAnimatedPngIsRefusedRatherThanStopped) {
  // An acTL chunk (two frames, forever) ahead of the image data; the frames themselves are not
  // needed to show the refusal.
  Bytes png = make_png(photo(8, 8));
  // Length 8, type acTL, then a frame count of 2 and a play count of 0.
  Bytes actl = {0, 0, 0, 8, 'a', 'c', 'T', 'L', 0, 0, 0, 2, 0, 0, 0, 0};
  // The CRC covers the 4 type bytes and 8 data bytes, 12 in all, and is appended big-endian.
  const uint32_t crc = crc32({actl.data() + 4, 12});
  for (int i = 3; i >= 0; --i) actl.push_back(uint8_t(crc >> (8 * i)));
  // Offset 33 is the end of IHDR: 8 signature + 4 length + 4 type + 13 data + 4 CRC.
  png.insert(png.begin() + 33, actl.begin(), actl.end());  // right after IHDR
  TempDir dir;
  write_bytes(dir / "in.png", png);
  Status s = compress(dir / "in.png", dir / "out.png", at_quality(75));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, "Animated PNG (APNG) files cannot be compressed");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
  // WebP can hold an animation, so this conversion is refused as well.
  EXPECT_FALSE(
      convert(dir / "in.png", dir / "out.webp", at_quality(75), OptimizerFormat::WebP).ok());
  // A conversion to a still format takes the default image, as non-animating viewers show it.
  EXPECT_TRUE(convert(dir / "in.png", dir / "out.jpg", at_quality(75), OptimizerFormat::Jpeg).ok());
}

TEST(OptimizerPngLossy, QuantisesToAPaletteCloseToTheSource) {
  TempDir dir;
  const Raster src = photo_rgba(128, 96);
  write_bytes(dir / "in.png", make_png(src));
  // The quality-100 file is the lossless size that the lossy output must be under half of.
  ASSERT_TRUE(compress(dir / "in.png", dir / "lossless.png", at_quality(100)).ok());
  ASSERT_TRUE(compress(dir / "in.png", dir / "out.png", at_quality(75)).ok());
  // Quality 75 must produce a palette image, colour type 3.
  EXPECT_EQ(png_info(read_bytes(dir / "out.png")).color_type, 3);
  EXPECT_LT(size_of(dir / "out.png"), size_of(dir / "lossless.png") / 2);
  // Compared as shown on white: colour under near-transparent pixels hardly matters.
  const Raster shown = *convert_raster(decode_file(dir / "out.png").raster, PixelFormat::Rgb);
  EXPECT_LT(mean_abs_diff(shown, *convert_raster(src, PixelFormat::Rgb)), 3.0);
}

TEST(OptimizerPngLossy, LowerQualityGivesASmallerFile) {
  TempDir dir;
  write_bytes(dir / "in.png", make_png(photo(128, 96)));
  // The same photo at qualities 15 and 90 must give strictly different sizes, with the lower
  // quality smaller.
  ASSERT_TRUE(compress(dir / "in.png", dir / "low.png", at_quality(15)).ok());
  ASSERT_TRUE(compress(dir / "in.png", dir / "high.png", at_quality(90)).ok());
  EXPECT_LT(size_of(dir / "low.png"), size_of(dir / "high.png"));
}

TEST(OptimizerPngLossy, AFewColourPictureIsStoredExactly) {
  TempDir dir;
  const Raster q = quadrants(40, 40, PixelFormat::Rgba);
  write_bytes(dir / "in.png", make_png(q));
  // Quadrants use only a few colours, so quantising at quality 60 must still reproduce every pixel
  // exactly.
  ASSERT_TRUE(compress(dir / "in.png", dir / "out.png", at_quality(60)).ok());
  EXPECT_EQ(max_abs_diff(decode_file(dir / "out.png").raster, q), 0);
}

}  // namespace
}  // namespace optimizer
