// The JPEG codec through compress and convert: progressive recompression, the source's own
// tables kept on its grid, quality against size, the ICC profile, CMYK and gray, and the
// encoder that consumes its raster.
#include "optimizer/jpeg_codec.h"

#include <gtest/gtest.h>

#include <cstring>

#include "image_bombs.h"
#include "optimizer/optimizer.h"
#include "optimizer_support.h"

namespace optimizer {
namespace {

using namespace optimizer::testing;

bool has_marker(const Bytes& jpeg, uint8_t marker) {
  for (size_t i = 2; i + 3 < jpeg.size();) {
    if (jpeg[i] != 0xFF) return false;
    if (jpeg[i + 1] == marker) return true;
    if (jpeg[i + 1] == 0xDA) return false;  // scan data follows
    i += 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
  }
  return false;
}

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
  EXPECT_TRUE(decode_file(dir / "out.jpg").standard_jpeg_tables);
  EXPECT_LT(mean_abs_diff(decode_file(dir / "out.jpg").raster, before), 0.6);
  // A picture from elsewhere gets our own tables, which at equal quality cost fewer bytes.
  write_bytes(dir / "in.png", make_png(src));
  ASSERT_TRUE(
      convert(dir / "in.png", dir / "ours.jpg", at_quality(75), OptimizerFormat::Jpeg).ok());
  EXPECT_FALSE(decode_file(dir / "ours.jpg").standard_jpeg_tables);
  EXPECT_LT(size_of(dir / "ours.jpg"), make_jpeg(src, 75, {}, {}, true).size());
}

// Off the source's grid (another quality, chroma at another resolution, pixels turned upright)
// every coefficient is rounded anew whatever the tables, and ours give more quality for the
// bytes.
TEST(OptimizerJpeg, AStandardJpegOffItsOwnGridGetsOurTables) {
  TempDir dir;
  const Raster src = photo(128, 96, 3);
  const Bytes rotated = exif_with_orientation(6);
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

// The segments before the frame header, at an offset: where each marker starts.
std::vector<size_t> segments_of(const Bytes& jpeg, uint8_t marker) {
  std::vector<size_t> at;
  for (size_t i = 2; i + 3 < jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA;) {
    if (jpeg[i + 1] == marker) at.push_back(i);
    i += 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
  }
  return at;
}

// Metadata is taken from the segments as they stream by: a profile is put back together from the
// chunks libjpeg splits it into (unless a chunk comes twice, which libjpeg refuses too), and of
// many XMP blocks only the first is kept.
TEST(OptimizerJpeg, MetadataIsTakenFromTheSegmentsAsTheyStreamBy) {
  Bytes icc(200000);
  for (size_t i = 0; i < icc.size(); ++i) icc[i] = static_cast<uint8_t>(i * 7 + i / 251);
  std::memcpy(&icc[16], "RGB ", 4);
  std::memcpy(&icc[36], "acsp", 4);
  const Bytes jpeg = make_jpeg(photo(64, 48), 90, {}, icc);
  const auto chunks = segments_of(jpeg, 0xE2);
  ASSERT_EQ(chunks.size(), 4u);
  Bytes twice = jpeg;
  const size_t second = chunks[1], length = 2 + (jpeg[second + 2] << 8 | jpeg[second + 3]);
  twice.insert(twice.begin() + static_cast<std::ptrdiff_t>(chunks[2]), jpeg.begin() + second,
               jpeg.begin() + second + length);
  // A short XMP block first, then 500 long ones.
  const Bytes many =
      image_bombs::with_xmp_segments(image_bombs::with_xmp_segments(jpeg, 500, 4000), 1, 10);
  const struct {
    const char* name;
    const Bytes& file;
    Bytes icc;
    size_t xmp;
  } cases[] = {
      {"chunked", jpeg, icc, 0}, {"a chunk twice", twice, {}, 0}, {"many XMP", many, icc, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pic = decode_jpeg(c.file, /*keep_cmyk=*/false);
    ASSERT_TRUE(pic.has_value()) << pic.error().text();
    EXPECT_EQ(pic->meta.icc, c.icc);
    EXPECT_EQ(pic->meta.xmp.size(), c.xmp);
    EXPECT_EQ(pic->raster.width, 64u);
  }
}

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

// The consuming encoder gives rows back while it still reads the ones below them, on the last
// pass over the pixels: the trellis pass, or the only pass when every block is rounded.
TEST(OptimizerJpeg, ConsumingTheRasterGivesTheSameBytes) {
  const Raster rgb = photo(1024, 776);
  struct Case {
    const char* name;
    Raster raster;
    bool trellis;
  } cases[] = {{"rgb", rgb, true},
               {"gray", *convert_raster(rgb, PixelFormat::Gray), true},
               {"rgb, rounded", rgb, false}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    JpegEncodeOptions o;
    o.trellis = c.trellis;
    auto kept = encode_jpeg(c.raster, o);
    ASSERT_TRUE(kept.has_value());
    auto consumed = encode_jpeg(Raster(c.raster), o);
    ASSERT_TRUE(consumed.has_value());
    EXPECT_TRUE(*consumed == *kept);
  }
}

}  // namespace
}  // namespace optimizer
