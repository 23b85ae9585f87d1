#pragma once
// TIFF over libtiff, entirely in memory. Recompression keeps each page's own sample layout (bit
// depth, colour model, palette, alpha, ICC profile) and rewrites its data losslessly; pages in
// layouts we cannot copy sample for sample go through libtiff's RGBA reader instead.

#include <cstdint>
#include <span>
#include <vector>

#include "optimizer/codec_options.h"
#include "optimizer/error.h"
#include "optimizer/picture.h"

namespace optimizer {

struct TiffEncodeOptions {
  TiffCompression compression = TiffCompression::Deflate;
  int deflate_level = 6;  // 1..12 (libdeflate levels above 9)
  bool keep_icc = true;
  std::span<const uint8_t> icc;  // for encode_tiff
};

// A page's samples are held whole while it is read, so its size is bounded in bytes as well as
// pixels: a pixel of more than 32 bits (8-bit RGBA) counts as one more pixel for every 32 bits
// or part of them beyond, so that no page holds more than an 8-bit RGBA page at the pixel limit
// (1 GiB; recompression holds the page, the output and, for a turned page, a turned copy, which
// the memory budget of memory_budget.h allows). A page past that fails with "Image is too
// large: more than <n> pixels" (kPixelLimit), n being what the limit allows at the page's sample
// size. Every page of a file that is recompressed counts, so weighted, against the pixel limit
// together, as an animation's frames do; checked from the page directories before any samples
// are read.
inline constexpr uint64_t kTiffBitsPerPixelUnit = 32;

// The first page as 8-bit Gray/GrayAlpha/Rgb/Rgba (alpha un-premultiplied), upright.
Result<Picture> decode_tiff(std::span<const uint8_t> data);

// Every page, recompressed; orientation applied to the pixels.
Result<std::vector<uint8_t>> recompress_tiff(std::span<const uint8_t> data,
                                             const TiffEncodeOptions& options);

// The first page's limit, without reading its samples, for a file another library is about to
// decode (that library reads the first page only). An input that is not a readable TIFF passes.
Status check_tiff_first_page(std::span<const uint8_t> data);

// The first page's width and height from its directory, and whether it has extra samples (an
// alpha channel); false when the file cannot be opened.
bool read_tiff_first_page_size(std::span<const uint8_t> data, uint32_t& width, uint32_t& height,
                               bool& extra_samples);

// One page from a raster (Gray, GrayAlpha, Rgb or Rgba).
Result<std::vector<uint8_t>> encode_tiff(const Raster& raster, const TiffEncodeOptions& options);

}  // namespace optimizer
