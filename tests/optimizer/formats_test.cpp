// Each format's compression, conversion between the five, alpha, colour profiles and EXIF
// orientation, checked by decoding what the optimiser wrote.
#include <gtest/gtest.h>
#include <spng.h>
#include <tiffio.h>
#include <webp/demux.h>

#include <array>
#include <cstring>

#include "handles/free_with.h"
#include "optimizer/deflate.h"
#include "optimizer/format.h"
#include "optimizer/jpeg_codec.h"
#include "optimizer/optimizer.h"
#include "optimizer/png_decoder.h"
#include "optimizer_support.h"

namespace optimizer {
namespace {

using namespace optimizer::testing;

// Gives every format the same quality. PNG quality is capped at 100, and PNG turns lossless from
// 100 up, so at_quality(100) takes the lossless PNG path and at_quality(75) the lossy one.
OptimizerParams at_quality(uint32_t q) {
  OptimizerParams p;
  p.jpeg_quality = q;
  p.png_quality = std::min(q, 100u);
  p.png_lossless = q >= 100;
  p.gif_quality = q;
  p.webp_quality = q;
  return p;
}

uintmax_t size_of(const std::filesystem::path& p) { return std::filesystem::file_size(p); }

// Walks the JPEG segments after the 2-byte start marker. Each segment is 0xFF, a marker byte and a
// big-endian length that counts itself but not the marker, so the next segment begins at i + 2 +
// length; a 16-byte segment at 2 sends the walk to 20. The walk gives false at the start of scan,
// at any byte that is not 0xFF, or when the data runs out.
bool has_marker(const Bytes& jpeg, uint8_t marker) {
  for (size_t i = 2; i + 3 < jpeg.size();) {
    if (jpeg[i] != 0xFF) return false;
    if (jpeg[i + 1] == marker) return true;
    if (jpeg[i + 1] == 0xDA) return false;  // scan data follows
    i += 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
  }
  return false;
}

// The colour of a displayed picture near one of its corners.
std::array<uint8_t, 3> corner(const Raster& r, bool right, bool bottom) {
  // Rasters in other formats are converted first, so the offsets below always step three bytes per
  // pixel.
  Raster rgb = r.format == PixelFormat::Rgb ? r : *convert_raster(r, PixelFormat::Rgb);
  // Samples two pixels in from the edges; for a 64-wide picture, the right-hand x is 61.
  const uint32_t x = right ? r.width - 3 : 2, y = bottom ? r.height - 3 : 2;
  const uint8_t* p = rgb.row(y) + x * 3;
  return {p[0], p[1], p[2]};
}

using Rgb = std::array<uint8_t, 3>;
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// Each channel must fall within the tolerance on its own. The default of 40 leaves room for lossy
// coding.
bool near(Rgb a, Rgb b, int tolerance = 40) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(a[c] - b[c]) > tolerance) return false;
  return true;
}

// A quality-95 source recompressed at 75 must come out progressive, smaller, and within a mean
// error of 4 per sample.
TEST(OptimizerJpeg, RecompressionIsProgressiveCloseToTheSourceAndSmaller) {
  TempDir dir;
  const Raster src = photo(128, 96);
  write_bytes(dir / "in.jpg", make_jpeg(src, 95));
  ASSERT_TRUE(compress(dir / "in.jpg", dir / "out.jpg", at_quality(75)).ok());
  const Bytes out = read_bytes(dir / "out.jpg");
  EXPECT_TRUE(has_marker(out, 0xC2)) << "progressive frame header";
  EXPECT_LT(out.size(), size_of(dir / "in.jpg"));
  Picture pic = decode_file(dir / "out.jpg");
  EXPECT_LT(mean_abs_diff(pic.raster, src), 4.0);
}

// Most JPEGs carry the standard tables; re-quantising them onto other tables rounds every
// coefficient a second time. Kept on their own grid they survive a same-quality pass nearly
// untouched.
TEST(OptimizerJpeg, AJpegWithTheStandardTablesIsReencodedOnThem) {
  TempDir dir;
  const Raster src = photo(128, 96, 3);
  write_bytes(dir / "standard.jpg", make_jpeg(src, 75, {}, {}, /*standard_tables=*/true));
  const Raster before = decode_file(dir / "standard.jpg").raster;
  ASSERT_TRUE(compress(dir / "standard.jpg", dir / "out.jpg", at_quality(75)).ok());
  // The decoder reports whether a file's quantisation tables are the standard ones, and the output
  // must keep them.
  EXPECT_TRUE(decode_file(dir / "out.jpg").standard_jpeg_tables);
  // The bound of 0.6 per sample, against 4 elsewhere, is what checks that the coefficients were
  // hardly rounded again.
  EXPECT_LT(mean_abs_diff(decode_file(dir / "out.jpg").raster, before), 0.6);
  // A picture from elsewhere gets our own tables, which at equal quality cost fewer bytes.
  write_bytes(dir / "in.png", make_png(src));
  ASSERT_TRUE(
      convert(dir / "in.png", dir / "ours.jpg", at_quality(75), OptimizerFormat::Jpeg).ok());
  EXPECT_FALSE(decode_file(dir / "ours.jpg").standard_jpeg_tables);
  // The reference is the same picture encoded at 75 on the standard tables.
  EXPECT_LT(size_of(dir / "ours.jpg"), make_jpeg(src, 75, {}, {}, true).size());
}

// Off the source's grid (another quality, chroma at another resolution, pixels turned upright)
// every coefficient is rounded anew whatever the tables, and ours give more quality for the
// bytes.
TEST(OptimizerJpeg, AStandardJpegOffItsOwnGridGetsOurTables) {
  TempDir dir;
  const Raster src = photo(128, 96, 3);
  const Bytes rotated = exif_with_orientation(6);
  // Each case moves one thing off the source's grid: the quality, the chroma resolution, or the
  // pixel layout through EXIF orientation 6.
  struct Case {
    const char* name;
    uint32_t quality;
    ChromaSubsampling subsampling;
    std::span<const uint8_t> exif;
  } cases[] = {{"quality 90", 90, ChromaSubsampling::Auto, {}},
               {"quality 75, chroma 4:4:4", 75, ChromaSubsampling::Yuv444, {}},
               {"quality 75, turned upright", 75, ChromaSubsampling::Auto, rotated}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JpegEncodeOptions o;
    o.quality = c.quality;
    o.subsampling = c.subsampling;
    o.standard_tables = true;
    o.progressive = false;
    o.exif = c.exif;
    auto in = encode_jpeg(src, o);
    ASSERT_TRUE(in.has_value());
    write_bytes(dir / "in.jpg", *in);
    const Picture before = decode_file(dir / "in.jpg");
    // Guards the premise: the input must register as standard before the output can be shown to
    // leave those tables.
    ASSERT_TRUE(before.standard_jpeg_tables);
    ASSERT_TRUE(compress(dir / "in.jpg", dir / "out.jpg", at_quality(75)).ok());
    const Picture out = decode_file(dir / "out.jpg");
    EXPECT_FALSE(out.standard_jpeg_tables);
    EXPECT_LT(mean_abs_diff(out.raster, before.raster), 4.0);
  }
}

TEST(OptimizerJpeg, LowerQualityGivesASmallerFile) {
  TempDir dir;
  write_bytes(dir / "in.jpg", make_jpeg(photo(160, 120), 98));
  uintmax_t previous = 0;
  // Qualities ascend, so each file must be larger than the one before; previous starts at 0, so
  // the first file only needs to be non-empty.
  for (uint32_t q : {10u, 40u, 75u, 95u}) {
    ASSERT_TRUE(compress(dir / "in.jpg", dir / "out.jpg", at_quality(q)).ok());
    EXPECT_GT(size_of(dir / "out.jpg"), previous) << "quality " << q;
    previous = size_of(dir / "out.jpg");
  }
}

TEST(OptimizerJpeg, KeepsTheIccProfileAndDropsOtherMetadata) {
  TempDir dir;
  // A real ICC-tagged photo, and one made here with EXIF beside the profile.
  const Picture real = decode_file(fixture("icc_photo.jpg"));
  ASSERT_FALSE(real.meta.icc.empty());
  write_bytes(dir / "tagged.jpg",
              make_jpeg(photo(64, 48), 92, exif_with_orientation(1), real.meta.icc));
  // Both the real photo and the generated one with EXIF must keep identical profile bytes, stay
  // progressive and lose their EXIF. 0xE1 is the APP1 marker that carries EXIF.
  for (auto in : {fixture("icc_photo.jpg"), dir / "tagged.jpg"}) {
    SCOPED_TRACE(in.string());
    ASSERT_TRUE(compress(in, dir / "out.jpg", at_quality(75)).ok());
    const Picture out = decode_file(dir / "out.jpg");
    EXPECT_EQ(out.meta.icc, real.meta.icc);
    EXPECT_TRUE(has_marker(read_bytes(dir / "out.jpg"), 0xC2)) << "progressive";
    EXPECT_TRUE(out.meta.exif.empty());
    EXPECT_FALSE(has_marker(read_bytes(dir / "out.jpg"), 0xE1));
  }
  OptimizerParams no_icc = at_quality(75);
  no_icc.jpeg_keep_icc = false;
  ASSERT_TRUE(compress(fixture("icc_photo.jpg"), dir / "out.jpg", no_icc).ok());
  EXPECT_TRUE(decode_file(dir / "out.jpg").meta.icc.empty());
}

// keep_cmyk asks the decoder to keep four channels, proving that recompression did not convert the
// picture to RGB. Both the fixture and its recompressed copy must then convert to the four
// expected corner colours.
TEST(OptimizerJpeg, CmykStaysCmykAndConvertsToTheRightColours) {
  TempDir dir;
  ASSERT_TRUE(compress(fixture("cmyk.jpg"), dir / "out.jpg", at_quality(75)).ok());
  auto cmyk = decode_jpeg(read_bytes(dir / "out.jpg"), /*keep_cmyk=*/true);
  ASSERT_TRUE(cmyk.has_value());
  EXPECT_EQ(cmyk->raster.format, PixelFormat::Cmyk);
  for (auto in : {fixture("cmyk.jpg"), dir / "out.jpg"}) {
    SCOPED_TRACE(in.string());
    ASSERT_TRUE(convert(in, dir / "out.png", at_quality(100), OptimizerFormat::Png).ok());
    const Raster rgb = decode_file(dir / "out.png").raster;
    EXPECT_TRUE(near(corner(rgb, false, false), kRed));
    EXPECT_TRUE(near(corner(rgb, true, false), kGreen));
    EXPECT_TRUE(near(corner(rgb, false, true), kBlue));
    EXPECT_TRUE(near(corner(rgb, true, true), kWhite));
  }
}

TEST(OptimizerJpeg, GrayStaysGray) {
  TempDir dir;
  write_bytes(dir / "in.jpg", make_jpeg(*convert_raster(photo(48, 32), PixelFormat::Gray)));
  ASSERT_TRUE(compress(dir / "in.jpg", dir / "out.jpg", at_quality(75)).ok());
  EXPECT_EQ(decode_file(dir / "out.jpg").raster.format, PixelFormat::Gray);
}

// The corners of a four-colour picture (red, green / blue, white) once displayed under each EXIF
// orientation, read off the EXIF definition of the eight values.
struct OrientationCase {
  int orientation;
  Rgb top_left, top_right, bottom_left, bottom_right;
  // Set for orientations 5 to 8, which transpose the picture.
  bool swaps;
};
const OrientationCase kOrientations[] = {
    {1, kRed, kGreen, kBlue, kWhite, false}, {2, kGreen, kRed, kWhite, kBlue, false},
    {3, kWhite, kBlue, kGreen, kRed, false}, {4, kBlue, kWhite, kRed, kGreen, false},
    {5, kRed, kBlue, kGreen, kWhite, true},  {6, kBlue, kRed, kWhite, kGreen, true},
    {7, kWhite, kGreen, kBlue, kRed, true},  {8, kGreen, kWhite, kRed, kBlue, true},
};

void expect_displayed(const Raster& r, const OrientationCase& c) {
  // The 64 by 32 source must come out 32 by 64 when the orientation transposes it.
  EXPECT_EQ(r.width, c.swaps ? 32u : 64u);
  EXPECT_EQ(r.height, c.swaps ? 64u : 32u);
  EXPECT_TRUE(near(corner(r, false, false), c.top_left));
  EXPECT_TRUE(near(corner(r, true, false), c.top_right));
  EXPECT_TRUE(near(corner(r, false, true), c.bottom_left));
  EXPECT_TRUE(near(corner(r, true, true), c.bottom_right));
}

TEST(OptimizerOrientation, EachExifOrientationIsAppliedToThePixels) {
  TempDir dir;
  for (const auto& c : kOrientations) {
    SCOPED_TRACE(c.orientation);
    write_bytes(dir / "in.jpg",
                make_jpeg(quadrants(64, 32), 95, exif_with_orientation(c.orientation)));
    ASSERT_TRUE(compress(dir / "in.jpg", dir / "out.jpg", at_quality(90)).ok());
    const Picture out = decode_file(dir / "out.jpg");
    EXPECT_TRUE(out.meta.exif.empty());  // nothing left to turn it a second time
    expect_displayed(out.raster, c);
  }
}

TEST(OptimizerOrientation, EveryPathShowsThePictureAsItsSourceDid) {
  TempDir dir;
  // Orientation 6 is at index 5 of the table.
  const OrientationCase& six = kOrientations[5];
  write_bytes(dir / "in.jpg", make_jpeg(quadrants(64, 32), 95, exif_with_orientation(6)));
  // Each non-JPEG target must bake orientation 6 into the pixels, since both the displayed size
  // and the corners are checked.
  for (auto target :
       {OptimizerFormat::Png, OptimizerFormat::Gif, OptimizerFormat::WebP, OptimizerFormat::Tiff}) {
    SCOPED_TRACE(static_cast<int>(target));
    ASSERT_TRUE(convert(dir / "in.jpg", dir / "out", at_quality(90), target).ok());
    expect_displayed(decode_file(dir / "out").raster, six);
  }
  // PNG (eXIf chunk) and TIFF (its own Orientation tag) sources, compressed in their format.
  const Raster q = quadrants(64, 32);
  write_bytes(dir / "in.png",
              make_png(64, 32, 2, 8, q.pixels, {}, {}, "", exif_with_orientation(3)));
  ASSERT_TRUE(compress(dir / "in.png", dir / "out.png", at_quality(100)).ok());
  // The PNG source carried orientation 3 in eXIf, which is index 2 of the table.
  expect_displayed(decode_file(dir / "out.png").raster, kOrientations[2]);
  write_bytes(dir / "in.tif", make_tiff(q, 8));
  ASSERT_TRUE(compress(dir / "in.tif", dir / "out.tif", at_quality(75)).ok());
  // The TIFF source must display as orientation 8, which is index 7 of the table.
  expect_displayed(decode_file(dir / "out.tif").raster, kOrientations[7]);
}

// The orientation tag may be stored as any of four integer types, and each must turn the pixels.
// When metadata is kept, the tag must read 1 in the same type afterwards, so nothing turns the
// picture a second time.
TEST(OptimizerOrientation, EachTypeOfTheTagTurnsThePixelsAndKeptMetadataIsResetInIt) {
  TempDir dir;
  using exif_block::Type;
  for (Type type : {Type::Short, Type::Long, Type::Sshort, Type::Slong}) {
    for (bool keep : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(type)) + (keep ? " kept" : " dropped"));
      write_bytes(dir / "in.jpg",
                  make_jpeg(quadrants(64, 32), 95, exif_with_orientation(6, true, type)));
      OptimizerParams p = at_quality(90);
      p.keep_metadata = keep;
      ASSERT_TRUE(compress(dir / "in.jpg", dir / "out.jpg", p).ok());
      const Picture out = decode_file(dir / "out.jpg");
      EXPECT_EQ(out.meta.exif, keep ? exif_with_orientation(1, true, type) : Bytes{});
      expect_displayed(out.raster, kOrientations[5]);
    }
  }
}

struct PngInfo {
  uint8_t color_type, bit_depth;
};
// After the 8-byte signature come IHDR's 4-byte length and 4-byte type, then width and height at
// bytes 16 and 20. Bit depth therefore sits at byte 24 and colour type at byte 25.
PngInfo png_info(const Bytes& png) { return {png[25], png[24]}; }

// Chunks start after the 8-byte signature. Each is a 4-byte length, a 4-byte type, the data and a
// 4-byte CRC, so the next chunk starts 12 + length bytes further on. Only types are compared; CRCs
// are not checked.
bool has_chunk(const Bytes& png, const char* type) {
  for (size_t at = 8; at + 8 <= png.size();) {
    // The top byte is widened to size_t before the 24-bit shift, so a byte of 128 or more does not
    // overflow int.
    const size_t len = size_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    if (std::memcmp(&png[at + 4], type, 4) == 0) return true;
    at += 12 + len;
  }
  return false;
}

// PNG stores 16-bit samples high byte first.
Bytes be16(std::span<const uint16_t> v) {
  Bytes b;
  for (uint16_t x : v) b.insert(b.end(), {uint8_t(x >> 8), uint8_t(x)});
  return b;
}

// Each case pairs an input PNG with a test on the layout the lossless path must choose, and every
// case must decode to exactly the source's samples.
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
    // Runs of seven pixels alternate between 0 and 255, so only two grey levels occur.
    for (uint32_t i = 0; i < n; ++i) g[i] = (i / 7) % 2 ? 255 : 0;
    cases.push_back(
        {"two gray levels", make_png(w, h, 0, 8, g), [](PngInfo i) { return i.bit_depth == 1; }});
  }
  {  // RGBA whose transparent pixels all share one colour: a colour key instead of alpha
    Raster r = *convert_raster(ph, PixelFormat::Rgba);
    // Every third pixel becomes fully transparent, all with the same colour (1, 2, 3) under it, so
    // a single colour key can stand in for the alpha channel.
    for (uint32_t i = 0; i < n; i += 3) std::memcpy(&r.pixels[i * 4], "\x01\x02\x03\x00", 4);
    cases.push_back({"binary alpha, one hidden colour", make_png(r),
                     [](PngInfo i) { return i.color_type == 2 && i.bit_depth == 8; }});
  }
  {  // transparent pixels hiding different colours must keep them
    Raster r = ph_rgba;
    // Every fifth pixel is made transparent without touching its colour, so the hidden colours
    // differ and full RGBA (colour type 6) is needed.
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
      const uint8_t k = static_cast<uint8_t>(i % 100);
      // Colour and alpha both follow i % 100, giving exactly 100 distinct RGBA values, which fit a
      // palette. Alpha runs from 50 to 248.
      p[0] = k, p[1] = uint8_t(k * 2), p[2] = uint8_t(255 - k), p[3] = uint8_t(k * 2 + 50);
    }
    cases.push_back(
        {"palette with translucency", make_png(r), [](PngInfo i) { return i.color_type == 3; }});
  }
  {  // real 16-bit samples stay 16-bit; 16-bit samples holding 8-bit values become 8-bit
    std::vector<uint16_t> deep(n * 3), shallow(n * 3);
    for (uint32_t i = 0; i < n * 3; ++i) {
      // Multiplying by 257 repeats the 8-bit value in both bytes; for example, 200 becomes 51400.
      // Adding i % 3 breaks that for two samples in three, so the deep image really needs 16 bits.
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
    // When the output was narrowed to 8 bits, the decoded buffers differ in size, so the
    // comparison goes sample by sample.
    if (a->sixteen == b->sixteen) {
      EXPECT_EQ(a->rgba, b->rgba);
    } else {  // narrowed: every 16-bit sample must be its 8-bit value times 257
      ASSERT_EQ(a->rgba.size(), b->rgba.size() * 2);
      for (size_t i = 0; i < b->rgba.size(); ++i) {
        uint16_t v;
        // Reads two bytes as one host-order uint16_t, the form this comparison takes
        // decode_png_exact to return for 16-bit data.
        std::memcpy(&v, &a->rgba[2 * i], 2);
        ASSERT_EQ(v, b->rgba[i] * 257) << i;
      }
    }
  }
}

// Level 0 is the baseline: every higher level must still be exact and must never be larger than
// it.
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
  // The unique_ptr frees the encoder context through spng_ctx_free at the end of the scope.
  std::unique_ptr<spng_ctx, handles::FreeWith<spng_ctx_free>> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  // 32 by 24 pixels, bit depth 8, colour type 2 (RGB), with compression, filter and interlace
  // methods all 0.
  spng_ihdr ihdr{32, 24, 8, 2, 0, 0, 0};
  spng_set_ihdr(ctx.get(), &ihdr);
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
  // With SPNG_ENCODE_TO_BUFFER set, the encoded bytes come back in a malloc'd buffer that the
  // caller frees.
  void* buf = spng_get_png_buffer(ctx.get(), &len, &err);
  write_bytes(dir / "in.png", {static_cast<uint8_t*>(buf), len});
  std::free(buf);
  // Both the lossless (100) and the lossy (75) paths must drop tEXt and carry the profile bytes
  // unchanged.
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
  // Length 8, then the type, a frame count of 2 and a play count of 0, which means loop forever.
  Bytes actl = {0, 0, 0, 8, 'a', 'c', 'T', 'L', 0, 0, 0, 2, 0, 0, 0, 0};
  // The CRC covers the type and the data, 4 + 8 = 12 bytes, and is appended high byte first.
  const uint32_t crc = crc32({actl.data() + 4, 12});
  for (int i = 3; i >= 0; --i) actl.push_back(uint8_t(crc >> (8 * i)));
  // IHDR ends at byte 33: 8 signature bytes plus 4 length, 4 type, 13 data and 4 CRC bytes.
  png.insert(png.begin() + 33, actl.begin(), actl.end());  // right after IHDR
  TempDir dir;
  write_bytes(dir / "in.png", png);
  Status s = compress(dir / "in.png", dir / "out.png", at_quality(75));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, "Animated PNG (APNG) files cannot be compressed");
  // A refused compression must leave no output file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
  // WebP can hold an animation, and the conversion to it is refused as well.
  EXPECT_FALSE(
      convert(dir / "in.png", dir / "out.webp", at_quality(75), OptimizerFormat::WebP).ok());
  // A conversion to a still format takes the default image, as non-animating viewers show it.
  EXPECT_TRUE(convert(dir / "in.png", dir / "out.jpg", at_quality(75), OptimizerFormat::Jpeg).ok());
}

TEST(OptimizerPngLossy, QuantisesToAPaletteCloseToTheSource) {
  TempDir dir;
  const Raster src = photo_rgba(128, 96);
  write_bytes(dir / "in.png", make_png(src));
  ASSERT_TRUE(compress(dir / "in.png", dir / "lossless.png", at_quality(100)).ok());
  ASSERT_TRUE(compress(dir / "in.png", dir / "out.png", at_quality(75)).ok());
  // Colour type 3 is indexed colour, and the palette output must be under half the lossless size.
  EXPECT_EQ(png_info(read_bytes(dir / "out.png")).color_type, 3);
  EXPECT_LT(size_of(dir / "out.png"), size_of(dir / "lossless.png") / 2);
  // Compared as shown on white: colour under near-transparent pixels hardly matters.
  const Raster shown = *convert_raster(decode_file(dir / "out.png").raster, PixelFormat::Rgb);
  EXPECT_LT(mean_abs_diff(shown, *convert_raster(src, PixelFormat::Rgb)), 3.0);
}

TEST(OptimizerPngLossy, LowerQualityGivesASmallerFile) {
  TempDir dir;
  write_bytes(dir / "in.png", make_png(photo(128, 96)));
  ASSERT_TRUE(compress(dir / "in.png", dir / "low.png", at_quality(15)).ok());
  ASSERT_TRUE(compress(dir / "in.png", dir / "high.png", at_quality(90)).ok());
  EXPECT_LT(size_of(dir / "low.png"), size_of(dir / "high.png"));
}

TEST(OptimizerPngLossy, AFewColourPictureIsStoredExactly) {
  TempDir dir;
  // Four flat colours fit any palette, so even lossy quality 60 must reproduce every sample.
  const Raster q = quadrants(40, 40, PixelFormat::Rgba);
  write_bytes(dir / "in.png", make_png(q));
  ASSERT_TRUE(compress(dir / "in.png", dir / "out.png", at_quality(60)).ok());
  EXPECT_EQ(max_abs_diff(decode_file(dir / "out.png").raster, q), 0);
}

// The source is lossless WebP. Recompressing it at rising qualities must give growing files, and
// the last one must stay within a mean error of 4.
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
  // Alpha is compared on row 10 at the left edge, the middle and the right edge, within 2 steps.
  for (uint32_t x : {0u, 32u, 63u}) EXPECT_NEAR(out.row(10)[x * 4 + 3], src.row(10)[x * 4 + 3], 2);
}

struct WebPAnim {
  uint32_t frames = 0;
  uint32_t loop = 0;
  std::vector<int> timestamps;
};
// Records frame count, loop count and each frame's timestamp with libwebp's animation decoder.
// Data the decoder cannot open yields zero frames and no timestamps.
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
  // Frames last 100, 200 and 300 ms, so their cumulative timestamps must read 100, 300 and 600,
  // and the loop count of 4 must survive.
  for (uint32_t i = 0; i < 3; ++i) frames.push_back({photo_rgba(48, 32, i + 1), 100 * int(i + 1)});
  write_bytes(dir / "in.webp", make_webp_animation(frames, 4));
  ASSERT_TRUE(compress(dir / "in.webp", dir / "out.webp", at_quality(75)).ok());
  const WebPAnim a = read_webp_animation(read_bytes(dir / "out.webp"));
  EXPECT_EQ(a.frames, 3u);
  EXPECT_EQ(a.loop, 4u);
  EXPECT_EQ(a.timestamps, (std::vector<int>{100, 300, 600}));
}

struct TiffPage {
  uint32_t w = 0, h = 0;
  uint16_t bits = 0, samples = 0, compression = 0, predictor = 0;
  Bytes data;  // all scanlines
};
// Reads every page (directory) of a TIFF, using libtiff's defaults for tags the file omits, and
// concatenates each page's scanlines. A file that cannot be opened gives no pages.
std::vector<TiffPage> read_tiff(const std::filesystem::path& p) {
  std::vector<TiffPage> pages;
  TIFF* t = TIFFOpen(p.c_str(), "r");
  if (!t) return pages;
  do {
    TiffPage page;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &page.w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &page.h);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &page.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &page.samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &page.compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_PREDICTOR, &page.predictor);
    Bytes line(static_cast<size_t>(TIFFScanlineSize(t)));
    for (uint32_t y = 0; y < page.h; ++y) {
      TIFFReadScanline(t, line.data(), y, 0);
      page.data.insert(page.data.end(), line.begin(), line.end());
    }
    pages.push_back(std::move(page));
  } while (TIFFReadDirectory(t));
  TIFFClose(t);
  return pages;
}

// Each output page must use Deflate with horizontal prediction, keep bits and samples per pixel,
// hold the same scanline bytes as the input, and the file must end up smaller.
TEST(OptimizerTiff, RecompressionIsLosslessDeflateWithThePredictor) {
  TempDir dir;
  const Raster rgb = photo(60, 40), rgba = photo_rgba(60, 40);
  const Raster gray = *convert_raster(rgb, PixelFormat::Gray);
  std::vector<uint16_t> deep(60 * 40);
  for (size_t i = 0; i < deep.size(); ++i)
    deep[i] = static_cast<uint16_t>(gray.pixels[i] * 251 + i);
  Bytes deep_bytes(deep.size() * 2);
  std::memcpy(deep_bytes.data(), deep.data(), deep_bytes.size());  // host order, as libtiff takes
  struct Case {
    const char* name;
    Bytes tiff;
    size_t pages;
  } cases[] = {{"rgb", make_tiff(rgb), 1},
               {"rgba", make_tiff(rgba), 1},
               {"16-bit gray", make_tiff(gray, 1, 16, deep_bytes), 1},
               {"two pages", make_tiff(rgb, 1, 8, {}, true), 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir / "in.tif", c.tiff);
    ASSERT_TRUE(compress(dir / "in.tif", dir / "out.tif", at_quality(75)).ok());
    const auto in = read_tiff(dir / "in.tif"), out = read_tiff(dir / "out.tif");
    ASSERT_EQ(out.size(), c.pages);
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].compression, COMPRESSION_ADOBE_DEFLATE);
      EXPECT_EQ(out[i].predictor, PREDICTOR_HORIZONTAL);
      EXPECT_EQ(out[i].bits, in[i].bits);
      EXPECT_EQ(out[i].samples, in[i].samples);
      EXPECT_EQ(out[i].data, in[i].data);
    }
    EXPECT_LT(size_of(dir / "out.tif"), c.tiff.size());
  }
}

// Every source type into every other, compared with the source as its own decoder shows it.
TEST(OptimizerConvert, EveryPairDecodesToTheSourcePicture) {
  TempDir dir;
  const Raster src = photo(64, 48);
  // The GIF source is the photo quantised by our own GIF writer at full quality.
  write_bytes(dir / "src.png", make_png(src));
  ASSERT_TRUE(
      convert(dir / "src.png", dir / "src.gif", at_quality(100), OptimizerFormat::Gif).ok());
  const std::pair<OptimizerFormat, Bytes> sources[] = {
      {OptimizerFormat::Jpeg, make_jpeg(src, 95)},
      {OptimizerFormat::Png, make_png(src)},
      {OptimizerFormat::Gif, read_bytes(dir / "src.gif")},
      {OptimizerFormat::WebP, make_webp(src, 95)},
      {OptimizerFormat::Tiff, make_tiff(src)}};
  // Allowed mean difference per target at quality 75.
  const std::pair<OptimizerFormat, double> targets[] = {{OptimizerFormat::Jpeg, 4.0},
                                                        {OptimizerFormat::Png, 4.0},
                                                        {OptimizerFormat::Gif, 8.0},
                                                        {OptimizerFormat::WebP, 4.0},
                                                        {OptimizerFormat::Tiff, 0.0}};
  for (const auto& [from, bytes] : sources) {
    write_bytes(dir / "in", bytes);
    // The reference is the source as its own decoder shows it, so losses already in the source do
    // not count against the conversion.
    const Raster shown = decode_file(dir / "in").raster;
    for (const auto& [to, tolerance] : targets) {
      // Same-format pairs are skipped: they would be compression, not conversion.
      if (from == to) continue;
      SCOPED_TRACE(std::string(format_name(from)) + " -> " + format_name(to));
      Status s = convert(dir / "in", dir / "out", at_quality(75), to);
      ASSERT_TRUE(s.ok()) << s.error().text();
      // The written file must be detected as the target format, whatever its name.
      EXPECT_EQ(detected(dir / "out"), static_cast<int>(to));
      EXPECT_LE(mean_abs_diff(decode_file(dir / "out").raster, shown), tolerance);
    }
  }
}

TEST(OptimizerConvert, AlphaIsKeptWhereTheTargetHasItAndFlattenedOnWhiteForJpeg) {
  TempDir dir;
  // Quadrants: opaque red | fully transparent / blue at half coverage | opaque white.
  Raster r = quadrants(32, 32, PixelFormat::Rgba);
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      uint8_t* p = r.row(y) + x * 4;
      // The top-right quadrant becomes fully transparent and the bottom-left one gets alpha 128.
      if (y < 16 && x >= 16) p[3] = 0;
      if (y >= 16 && x < 16) p[3] = 128;
    }
  write_bytes(dir / "in.png", make_png(r));
  // Formats decoded without an alpha channel count as opaque, 255.
  auto alpha_at = [](const Raster& out, uint32_t x, uint32_t y) {
    return out.format == PixelFormat::Rgba ? out.row(y)[x * 4 + 3] : 255;
  };
  struct Case {
    OptimizerFormat to;
    int transparent, half;  // alpha expected in the two translucent quadrants
  } cases[] = {{OptimizerFormat::WebP, 0, 128},
               {OptimizerFormat::Tiff, 0, 128},
               {OptimizerFormat::Gif, 0, 255}};  // GIF: one transparent colour, cut at half
  for (const auto& c : cases) {
    SCOPED_TRACE(format_name(c.to));
    ASSERT_TRUE(convert(dir / "in.png", dir / "out", at_quality(100), c.to).ok());
    const Raster out = decode_file(dir / "out").raster;
    // (24, 8) lies in the transparent quadrant, (8, 24) in the half-covered one, and (8, 8) in
    // opaque red.
    EXPECT_NEAR(alpha_at(out, 24, 8), c.transparent, 2);
    EXPECT_NEAR(alpha_at(out, 8, 24), c.half, 2);
    EXPECT_EQ(alpha_at(out, 8, 8), 255);
  }
  ASSERT_TRUE(convert(dir / "in.png", dir / "out.jpg", at_quality(95), OptimizerFormat::Jpeg).ok());
  const Raster jpeg = decode_file(dir / "out.jpg").raster;
  EXPECT_TRUE(near(corner(jpeg, true, false), kWhite, 8));               // transparent -> white
  // Blue at alpha 128 over white gives red and green of 255 × (1 − 128/255) ≈ 127, while blue
  // stays 255.
  EXPECT_TRUE(near(corner(jpeg, false, true), Rgb{127, 127, 255}, 12));  // blue over white
  EXPECT_TRUE(near(corner(jpeg, false, false), kRed, 12));
}

}  // namespace
}  // namespace optimizer
