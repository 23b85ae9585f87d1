#pragma once
// A picture's size as its header gives it, read without decoding any pixels: what the memory
// budget (memory_budget.h) needs to refuse a picture before a decoder allocates it.

#include <cstdint>
#include <optional>
#include <span>

#include "optimizer/format.h"

namespace optimizer {

struct ImageExtent {
  uint32_t width = 0, height = 0;  // the picture (a TIFF's first page), or an animation's canvas
  bool animated = false;           // frames to composite: every GIF, a WebP with an animation
  bool sixteen = false;            // 16-bit samples (PNG)
  bool alpha = false;              // the pixels may be transparent (the header allows it)
  uint64_t largest_frame = 0;      // GIF: pixels of its largest frame, which may pass the canvas
  // An animation's pixels over all its frames, as the pixel limit counts them (see optimizer.h).
  uint64_t composited = 0;

  uint64_t pixels() const { return uint64_t{width} * height; }
};

// nullopt when the header cannot be read: the decoder then reports what is wrong with it.
// `mapped`: `data` is a mapped InputFile (see decode_jpeg).
std::optional<ImageExtent> read_extent(OptimizerFormat format, std::span<const uint8_t> data,
                                       bool mapped);

}  // namespace optimizer
