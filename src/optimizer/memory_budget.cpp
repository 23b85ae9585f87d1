#include "optimizer/memory_budget.h"

#include <algorithm>

#include "optimizer/pixel_limit.h"

namespace optimizer {

namespace {

// Bytes per pixel, measured with bench/image/path_memory (a photo-like picture of 16.8
// megapixels on every path, and worst cases such as noise at quality 100) and rounded up by a
// tenth or more.

// What a still decoder holds while the encoder works: the pixels, and the copies made of them on
// the way (a GIF's canvas and its first frame, TIFF's RGBA reader, a PNG's 16-bit samples beside
// their 8-bit rounding).
uint64_t decode_cost(OptimizerFormat source, const ImageExtent& e) {
  switch (source) {
    case OptimizerFormat::Jpeg:
      return 4;
    case OptimizerFormat::Png:
      return e.sixteen ? 12 : 4;
    case OptimizerFormat::Gif:
      return 6;
    case OptimizerFormat::WebP:
    case OptimizerFormat::Tiff:
      return 5;
  }
  return 12;
}

// What a still encoder takes beyond its input, with the conversion into the layout it wants.
// Measured at its worst: JPEG 7.5 (noise at quality 100), PNG 23 (quantised with an alpha ramp),
// GIF 25, WebP 4 opaque (in libwebp's low-memory mode, kept for every large lossy picture; small
// ones stay far below the budget whatever they cost) and 33 with alpha (its lossless plane),
// TIFF 6.
uint64_t encode_cost(const MemoryPath& p, const ImageExtent& e) {
  switch (p.target) {
    case OptimizerFormat::Jpeg:
      return 8;
    case OptimizerFormat::Png:
      return 26;
    case OptimizerFormat::Gif:
      return 28;
    case OptimizerFormat::WebP:
      return p.lossless_webp || e.alpha ? 36 : 6;
    case OptimizerFormat::Tiff:
      return 8;
  }
  return 36;
}

// A whole animation, per canvas pixel: the decoder's canvases and the encoder's (measured 8, 22,
// 24 and 40 from GIF to GIF, GIF to WebP, WebP to WebP and WebP to GIF).
uint64_t canvas_cost(const MemoryPath& p) {
  const bool from_gif = p.source == OptimizerFormat::Gif;
  if (p.target == OptimizerFormat::Gif) return from_gif ? 10 : 44;
  return from_gif ? 26 : 28;
}

// A GIF frame's own buffers, per pixel of its largest frame: its indices when it is composited;
// recompression works on every frame at its own size (measured 21).
uint64_t frame_cost(const MemoryPath& p) {
  if (p.source != OptimizerFormat::Gif) return 0;
  return p.whole_animation && p.target == OptimizerFormat::Gif ? 24 : 2;
}

// What a pixel of the picture (of an animation's canvas) costs.
uint64_t canvas_pixel_cost(const MemoryPath& p, const ImageExtent& e) {
  return p.whole_animation ? canvas_cost(p) : decode_cost(p.source, e) + encode_cost(p, e);
}

}  // namespace

uint64_t memory_needed(const MemoryPath& path, const ImageExtent& e) {
  return e.pixels() * canvas_pixel_cost(path, e) + e.largest_frame * frame_cost(path);
}

Status check_memory(const MemoryPath& path, const ImageExtent& e) {
  // Past the pixel limit itself, that limit is what the decoder reports.
  if (exceeds_pixel_limit(e.width, e.height) || e.largest_frame > kMaxPixels ||
      (path.whole_animation && e.composited > kMaxPixels))
    return pixel_limit_error();
  if (memory_needed(path, e) <= kMemoryBudget) return {};
  // A GIF's frames counted at the canvas size: the pixels a picture of canvas-sized frames takes.
  const uint64_t per_pixel = canvas_pixel_cost(path, e) + frame_cost(path);
  return pixel_limit_error(std::min(kMaxPixels, kMemoryBudget / per_pixel));
}

}  // namespace optimizer
