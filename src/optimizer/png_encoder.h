#pragma once
// Our PNG writer. Lossless mode finds the smallest exact representation of the pixels (bit depth,
// colour type, palette, colour-key transparency), tries filter strategies and deflates with
// libdeflate; it never changes a pixel value, including the colour under transparent pixels.

#include <cstdint>
#include <span>
#include <vector>

#include "optimizer/error.h"
#include "optimizer/palette.h"
#include "optimizer/png_decoder.h"

namespace optimizer {

struct PngEncodeOptions {
  // 0..6: 0 is one quick attempt; 3 tries a few representations and filters; 6 tries every
  // filter strategy with full-strength deflate for each.
  uint8_t level = 3;
  std::span<const uint8_t> icc;   // iCCP; dropped when its colour space cannot fit the pixels
  PngColorChunks color;           // sRGB / gAMA / cHRM
  std::span<const uint8_t> exif;  // eXIf, when not empty
};

// `rgba`: width * height pixels, 8-bit samples, or 16-bit host-order samples when `sixteen`.
Result<std::vector<uint8_t>> encode_png_lossless(std::span<const uint8_t> rgba, uint32_t width,
                                                 uint32_t height, bool sixteen,
                                                 const PngEncodeOptions& options);

// A palette image: one index per pixel into `palette` (at most 256 entries).
Result<std::vector<uint8_t>> encode_png_indexed(std::span<const uint8_t> indices, uint32_t width,
                                                uint32_t height,
                                                std::span<const PaletteColor> palette,
                                                const PngEncodeOptions& options);

}  // namespace optimizer
