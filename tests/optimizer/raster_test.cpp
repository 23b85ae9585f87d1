// The EXIF orientation, applied to the pixels on every path: each of the eight values, each
// source format that carries one, and each type of the tag.
#include <gtest/gtest.h>

#include "optimizer/optimizer.h"
#include "optimizer_support.h"

namespace optimizer {
namespace {

using namespace optimizer::testing;

// The corners of a four-colour picture (red, green / blue, white) once displayed under each EXIF
// orientation, read off the EXIF definition of the eight values.
struct OrientationCase {
  int orientation;
  Rgb top_left, top_right, bottom_left, bottom_right;
  bool swaps;
};
const OrientationCase kOrientations[] = {
    {1, kRed, kGreen, kBlue, kWhite, false}, {2, kGreen, kRed, kWhite, kBlue, false},
    {3, kWhite, kBlue, kGreen, kRed, false}, {4, kBlue, kWhite, kRed, kGreen, false},
    {5, kRed, kBlue, kGreen, kWhite, true},  {6, kBlue, kRed, kWhite, kGreen, true},
    {7, kWhite, kGreen, kBlue, kRed, true},  {8, kGreen, kWhite, kRed, kBlue, true},
};

void expect_displayed(const Raster& r, const OrientationCase& c) {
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
  const OrientationCase& six = kOrientations[5];
  write_bytes(dir / "in.jpg", make_jpeg(quadrants(64, 32), 95, exif_with_orientation(6)));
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
  expect_displayed(decode_file(dir / "out.png").raster, kOrientations[2]);
  write_bytes(dir / "in.tif", make_tiff(q, 8));
  ASSERT_TRUE(compress(dir / "in.tif", dir / "out.tif", at_quality(75)).ok());
  expect_displayed(decode_file(dir / "out.tif").raster, kOrientations[7]);
}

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

}  // namespace
}  // namespace optimizer
