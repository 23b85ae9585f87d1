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

// The first page as 8-bit Gray/GrayAlpha/Rgb/Rgba (alpha un-premultiplied), upright.
Result<Picture> decode_tiff(std::span<const uint8_t> data);

// Every page, recompressed; orientation applied to the pixels.
Result<std::vector<uint8_t>> recompress_tiff(std::span<const uint8_t> data,
                                             const TiffEncodeOptions& options);

// One page from a raster (Gray, GrayAlpha, Rgb or Rgba).
Result<std::vector<uint8_t>> encode_tiff(const Raster& raster, const TiffEncodeOptions& options);

}  // namespace optimizer
