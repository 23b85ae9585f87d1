#pragma once
// Palette quantisation over libimagequant, for lossy PNG and for GIF.

#include <cstdint>
#include <span>
#include <vector>

#include "optimizer/error.h"
#include "optimizer/palette.h"

namespace optimizer {

struct QuantizeOptions {
  int min_quality = 0;  // 0..100: libimagequant gives up below this
  int max_quality = 100;
  int max_colors = 256;
  float dithering = 1.0f;  // 0 (none) .. 1 (full Floyd-Steinberg)
  int speed = 4;           // 1 (slow, best) .. 10 (fast)
  // Optional: the frame shown beneath this one (RGBA, same size). Pixels that already match it
  // may be mapped to the transparent colour, which is what makes GIF animation frames small.
  std::span<const uint8_t> background;
};

struct Quantized {
  bool quality_too_low = false;  // the palette could not reach min_quality; nothing else is set
  std::vector<uint8_t> indices;
  std::vector<PaletteColor> palette;
};

// `rgba`: width * height RGBA pixels.
Result<Quantized> quantize(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                           const QuantizeOptions& options);

struct WeightedColor {
  PaletteColor color;
  uint32_t count;
};

// A palette of at most `max_colors` for a set of colours weighted by use (no image needed).
Result<std::vector<PaletteColor>> quantize_histogram(std::span<const WeightedColor> colors,
                                                     int max_colors);

}  // namespace optimizer
