#pragma once
// PNG decoding over libspng.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "optimizer/error.h"
#include "optimizer/picture.h"

namespace optimizer {

// The colour-space chunks of a PNG. They change how the pixels display, so a recompressed PNG
// keeps them even when other metadata is dropped.
struct PngColorChunks {
  std::optional<uint8_t> srgb_intent;
  std::optional<uint32_t> gamma;  // gAMA value (gamma x 100000)
  std::optional<std::array<uint32_t, 8>> chrm;
};

// Pixels exactly as stored: RGBA with 8-bit samples, or 16-bit samples in host order when the
// file has 16-bit depth. Orientation from an eXIf chunk is already applied.
struct ExactPng {
  uint32_t width = 0;
  uint32_t height = 0;
  bool sixteen = false;
  std::vector<uint8_t> rgba;
  Metadata meta;
  PngColorChunks color;
};

Result<ExactPng> decode_png_exact(std::span<const uint8_t> data);

// True for an animated PNG (an acTL chunk before the image data). Decoders here read only its
// default image.
bool png_is_animated(std::span<const uint8_t> data);

// 8-bit RGBA (16-bit samples are rounded to 8), for conversion and quantisation.
Result<Picture> decode_png(std::span<const uint8_t> data);

}  // namespace optimizer
