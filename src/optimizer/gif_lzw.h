#pragma once
// GIF's LZW image data, written by us so that it can be lossy: while a string grows, the next
// pixel may be taken as any palette entry whose displayed colour is within `threshold` of the
// wanted colour, so strings run longer. With threshold 0 only substitutions that display exactly
// the same (a transparent index over an equal canvas pixel, or a duplicate palette entry) happen.

#include <cstdint>
#include <span>
#include <vector>

#include "optimizer/palette.h"

namespace optimizer {

struct LzwModel {
  std::span<const PaletteColor> palette;  // the frame's colour table
  int transparent = -1;                   // its transparent index, or -1
  std::span<const uint8_t> wanted;        // RGBA per pixel to show (alpha 0: transparent)
  std::span<const uint8_t> canvas;        // RGBA per pixel beneath the frame (transparent shows it)
  uint32_t threshold = 0;                 // largest accepted weighted squared RGB distance
};

// Encodes `indices` (one per pixel of the frame, rows in order) and returns the GIF image data
// sub-blocks, terminator included but without the leading code-size byte. `indices` is rewritten
// with what was actually encoded, so callers can track the displayed canvas.
std::vector<uint8_t> lzw_encode(std::span<uint8_t> indices, int min_code_size,
                                const LzwModel& model);

// Weighted squared distance of two opaque colours, the unit of LzwModel::threshold.
inline uint32_t color_distance(const uint8_t* a, const uint8_t* b) {
  const int dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
  return static_cast<uint32_t>(2 * dr * dr + 4 * dg * dg + 3 * db * db);
}

}  // namespace optimizer
