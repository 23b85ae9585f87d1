#include "optimizer/memory_budget.h"

#include <algorithm>

#include "optimizer/pixel_limit.h"

namespace optimizer {

namespace {

// Bytes per pixel, measured with bench/image/path_memory and rounded up. The decoders' figures
// are what they hand on (the pixels and the copies made of them on the way); the encoders' what
// they take beyond their input, with the conversion into the layout they want.
uint64_t decode_cost(OptimizerFormat source, const ImageExtent& e) {
  switch (source) {
    case OptimizerFormat::Jpeg:
      return 4;
    case OptimizerFormat::Png:
      return e.sixteen ? 12 : 4;
    case OptimizerFormat::Gif:
      return 8;
    case OptimizerFormat::WebP:
      return 8;
    case OptimizerFormat::Tiff:
      return 8;
  }
  return 8;
}

uint64_t encode_cost(const MemoryPath& p) {
  switch (p.target) {
    case OptimizerFormat::Jpeg:
      return 8;
    case OptimizerFormat::Png:
      return 4;
    case OptimizerFormat::Gif:
      return 8;
    case OptimizerFormat::WebP:
      return p.lossless_webp ? 30 : 20;
    case OptimizerFormat::Tiff:
      return 4;
  }
  return 30;
}

// A whole animation: per canvas pixel, the decoder's canvases and the encoder's.
uint64_t animation_cost(const MemoryPath& p) {
  const uint64_t decoder = p.source == OptimizerFormat::Gif ? 8 : 8;
  const uint64_t encoder = p.target == OptimizerFormat::Gif ? 8 : 20;
  return decoder + encoder;
}

// A GIF frame's own buffers (its indices, and what recompression keeps of it), per frame pixel.
constexpr uint64_t kGifFrameCost = 2;

}  // namespace

uint64_t memory_needed(const MemoryPath& path, const ImageExtent& e) {
  const uint64_t frame = e.largest_frame * kGifFrameCost;
  if (path.whole_animation) return e.pixels() * animation_cost(path) + frame;
  return e.pixels() * (decode_cost(path.source, e) + encode_cost(path)) + frame;
}

Status check_memory(const MemoryPath& path, const ImageExtent& e) {
  // Past the pixel limit itself, that limit is what the decoder reports.
  if (exceeds_pixel_limit(e.width, e.height) || e.largest_frame > kMaxPixels)
    return pixel_limit_error();
  if (memory_needed(path, e) <= kMemoryBudget) return {};
  // The pixels this path takes at this picture's cost per pixel.
  const uint64_t per_pixel =
      std::max<uint64_t>(1, memory_needed(path, e) / std::max<uint64_t>(1, e.pixels()));
  return pixel_limit_error(std::min(kMaxPixels, kMemoryBudget / per_pixel));
}

}  // namespace optimizer
