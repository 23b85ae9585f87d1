// TIFF through compress: lossless Deflate with the horizontal predictor, every page and sample
// kept.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>

#include "optimizer/optimizer.h"
#include "optimizer_support.h"

namespace optimizer {
namespace {

using namespace optimizer::testing;

// One directory of a TIFF as libtiff reports it. Fields keep 0 when a tag is not read.
struct TiffPage {
  uint32_t w = 0, h = 0;
  uint16_t bits = 0, samples = 0, compression = 0, predictor = 0;
  Bytes data;  // all scanlines
};
// Returns one TiffPage per directory in file order, or none if libtiff cannot open the file.
std::vector<TiffPage> read_tiff(const std::filesystem::path& p) {
  std::vector<TiffPage> pages;
  TIFF* t = TIFFOpen(p.c_str(), "r");
  if (!t) return pages;
  do {
    TiffPage page;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &page.w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &page.h);
    // The defaulted reads give libtiff's default, such as no compression or no predictor, where a
    // tag is absent.
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &page.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &page.samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &page.compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_PREDICTOR, &page.predictor);
    // Scanlines come back decompressed with the predictor undone, so pages compare by their pixels
    // and not by their encoding.
    Bytes line(static_cast<size_t>(TIFFScanlineSize(t)));
    for (uint32_t y = 0; y < page.h; ++y) {
      // With contiguous samples, sample index 0 reads every sample of the row.
      TIFFReadScanline(t, line.data(), y, 0);
      page.data.insert(page.data.end(), line.begin(), line.end());
    }
    pages.push_back(std::move(page));
  } while (TIFFReadDirectory(t));
  TIFFClose(t);
  return pages;
}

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
               {"two pages", make_tiff(rgb, 1, 8, {}, true), 2},
               {"rgb written in two strips", make_tiff(photo(640, 400)), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir / "in.tif", c.tiff);
    ASSERT_TRUE(compress(dir / "in.tif", dir / "out.tif", at_quality(75)).ok());
    // Reading the source back the same way gives the reference each output page must match.
    const auto in = read_tiff(dir / "in.tif"), out = read_tiff(dir / "out.tif");
    ASSERT_EQ(out.size(), c.pages);
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].compression, COMPRESSION_ADOBE_DEFLATE);
      EXPECT_EQ(out[i].predictor, PREDICTOR_HORIZONTAL);
      EXPECT_EQ(out[i].bits, in[i].bits);
      EXPECT_EQ(out[i].samples, in[i].samples);
      // Equal scanlines at equal depth and sample count mean the recompression lost nothing.
      EXPECT_EQ(out[i].data, in[i].data);
    }
    // Each output must be smaller than its own source file.
    EXPECT_LT(size_of(dir / "out.tif"), c.tiff.size());
  }
}

}  // namespace
}  // namespace optimizer
