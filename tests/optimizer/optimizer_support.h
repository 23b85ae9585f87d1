#pragma once
// Fixtures for the optimiser tests: small pictures made with the codec libraries themselves,
// a temporary folder, and pixel comparisons.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "exif_block.h"
#include "optimizer/raster.h"
#include "temp_dir.h"

namespace optimizer::testing {

using Bytes = std::vector<uint8_t>;

using test_support::TempDir;

Bytes read_bytes(const std::filesystem::path& p);
void write_bytes(const std::filesystem::path& p, std::span<const uint8_t> data);
std::filesystem::path fixture(const std::string& name);  // tests/optimizer/fixtures/<name>

// A smooth photo-like RGB picture with some fine texture (deterministic for a seed).
Raster photo(uint32_t w, uint32_t h, uint32_t seed = 1);
// Four flat quadrants (red, green / blue, white): orientation shows in where each lands.
Raster quadrants(uint32_t w, uint32_t h, PixelFormat f = PixelFormat::Rgb);
// photo() with an alpha ramp from transparent (left) to opaque (right).
Raster photo_rgba(uint32_t w, uint32_t h, uint32_t seed = 1);

// An EXIF block (TIFF structure) holding only IFD0's orientation tag, of the given type.
Bytes exif_with_orientation(int orientation, bool big_endian = true,
                            exif_block::Type type = exif_block::Type::Short);

// Encoders of the libraries, for inputs.
// `standard_tables`: libjpeg's own (Annex K) tables, as most cameras and tools write.
Bytes make_jpeg(const Raster& r, int quality = 90, std::span<const uint8_t> exif = {},
                std::span<const uint8_t> icc = {}, bool standard_tables = false);
// PNG through libspng. `color_type`/`bit_depth` as in IHDR; `samples` is packed accordingly
// (16-bit samples big-endian). Extra chunks: a tEXt entry when `text` is not empty.
Bytes make_png(uint32_t w, uint32_t h, uint8_t color_type, uint8_t bit_depth,
               std::span<const uint8_t> samples, std::span<const uint8_t> palette_rgb = {},
               std::span<const uint8_t> trns = {}, const std::string& text = "",
               std::span<const uint8_t> exif = {});
Bytes make_png(const Raster& r);  // 8-bit, colour type from the raster's format
Bytes make_webp(const Raster& r, int quality = 90, bool lossless = false);
struct AnimFrame {
  Raster rgba;  // canvas-sized RGBA
  int duration_ms;
};
Bytes make_webp_animation(const std::vector<AnimFrame>& frames, int loop_count);
Bytes make_tiff(const Raster& r, int orientation = 1, uint16_t bits = 8,
                std::span<const uint8_t> samples16 = {}, bool two_pages = false);

// A GIF of full-canvas frames over one global palette, written with giflib.
struct GifSpec {
  uint32_t w = 0, h = 0;
  std::vector<std::array<uint8_t, 3>> palette;  // power of two entries
  struct Frame {
    std::vector<uint8_t> indices;  // w * h
    int delay_cs = 10;
    int disposal = 1;
    int transparent = -1;
  };
  std::vector<Frame> frames;
  int loop = 0;  // NETSCAPE value; -1 for none
};
Bytes make_gif(const GifSpec& spec);

// Comparisons over two rasters of the same size (formats converted to RGBA first).
int max_abs_diff(const Raster& a, const Raster& b);
double mean_abs_diff(const Raster& a, const Raster& b);

}  // namespace optimizer::testing

#include "optimizer/optimizer.h"
#include "optimizer/picture.h"

namespace optimizer::testing {
// A record with every quality at q (PNG's at most 100, and lossless from 100); the other fields
// as the record's defaults.
OptimizerParams at_quality(uint32_t q);
uintmax_t size_of(const std::filesystem::path& p);

using Rgb = std::array<uint8_t, 3>;
inline constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};
// The colour of a displayed picture near one of its corners.
Rgb corner(const Raster& r, bool right, bool bottom);
// Every channel within `tolerance` of the other's.
bool near(Rgb a, Rgb b, int tolerance = 40);

// Decodes a file of any of the five types (the first frame of an animation), as the optimiser's
// decoders see it.
Picture decode_file(const std::filesystem::path& p);
// The detected type of a file's content, or -1.
int detected(const std::filesystem::path& p);
}  // namespace optimizer::testing
