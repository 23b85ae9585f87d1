#pragma once
// Decoded pixels as every encoder takes them: 8 bits per sample, interleaved, rows top to bottom,
// no padding. Also the few pixel transforms the pipelines share (orientation, alpha flattening,
// layout changes).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "optimizer/error.h"

namespace optimizer {

enum class PixelFormat : uint8_t { Gray, GrayAlpha, Rgb, Rgba, Cmyk };

constexpr unsigned channels_of(PixelFormat f) {
  switch (f) {
    case PixelFormat::Gray:
      return 1;
    case PixelFormat::GrayAlpha:
      return 2;
    case PixelFormat::Rgb:
      return 3;
    case PixelFormat::Rgba:
    case PixelFormat::Cmyk:
      return 4;
  }
  return 4;
}
constexpr bool has_alpha(PixelFormat f) {
  return f == PixelFormat::GrayAlpha || f == PixelFormat::Rgba;
}

struct Raster {
  uint32_t width = 0;
  uint32_t height = 0;
  PixelFormat format = PixelFormat::Rgba;
  std::vector<uint8_t> pixels;  // width * height * channels_of(format)

  size_t stride() const { return size_t{width} * channels_of(format); }
  uint8_t* row(uint32_t y) { return pixels.data() + y * stride(); }
  const uint8_t* row(uint32_t y) const { return pixels.data() + y * stride(); }
};

// Allocates a raster after checking the pixel limit (and that the size fits in memory at all).
Result<Raster> make_raster(uint32_t width, uint32_t height, PixelFormat format);

// For a raster that is being consumed top to bottom: gives the memory of its first `rows` rows
// back to the system now (whole pages only) instead of when the raster is dropped. Those rows read
// as zero afterwards.
void release_rows(Raster& raster, uint32_t rows);

// EXIF orientation values 1..8; anything else counts as 1 (upright).
constexpr bool orientation_swaps_axes(int orientation) {
  return orientation >= 5 && orientation <= 8;
}

// Writes rows of a stored (not yet oriented) image straight into their displayed place, so
// decoders apply the orientation without a second full-size buffer. `dest` must already have the
// displayed size (width and height swapped for orientations 5..8) and `pixel_bytes` per pixel.
class OrientedRows {
 public:
  OrientedRows(uint8_t* dest, uint32_t stored_width, uint32_t stored_height, size_t pixel_bytes,
               int orientation);
  void put(uint32_t stored_y, const uint8_t* row);

 private:
  uint8_t* dest_;
  uint32_t w_, h_;
  size_t px_;
  int orientation_;
};

// Applies an orientation to a whole raster of `pixel_bytes`-sized pixels (a copy only when the
// orientation moves pixels). Returns the displayed width and height through the arguments.
Result<std::vector<uint8_t>> orient_pixels(std::vector<uint8_t> pixels, uint32_t& width,
                                           uint32_t& height, size_t pixel_bytes, int orientation);
Status orient(Raster& raster, int orientation);

// Layout changes. Converting away alpha composites onto white; CMYK goes to RGB naively (the
// values are taken as Adobe-inverted when `cmyk_inverted`).
Result<Raster> convert_raster(const Raster& src, PixelFormat to, bool cmyk_inverted = false);

// True when every alpha sample is 255 (always true for formats without alpha).
bool is_opaque(const Raster& r);
// True when every pixel has R == G == B (always true for gray formats).
bool is_gray(const Raster& r);

}  // namespace optimizer
