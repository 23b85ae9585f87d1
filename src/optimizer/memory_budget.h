#pragma once
// What one compression may hold in memory, and what each path holds per pixel of its picture.
//
// The pixel limit bounds a job's time; memory differs far more between paths: a still picture
// costs from 6 bytes a pixel (into PNG) to over 20 (into WebP, whose encoder keeps several
// planes and its token buffers), and an animation costs some canvases per pixel whatever its
// frame count. Each path's cost per pixel (measured by bench/image/path_memory, rounded up) times
// the picture's pixels must stay within kMemoryBudget: a path that costs more takes fewer
// pixels. Checked from the header (image_extent.h) before anything is decoded; refused with the
// pixel limit's text and code at the number of pixels the path allows.
//
// The budget keeps a picture any camera or panorama tool makes working on every path (100
// megapixels into WebP, the costliest still path, is within it) while a crafted file of a
// kilobyte or two cannot take more memory than an 8 GB machine can spare.

#include <cstdint>
#include <span>

#include "optimizer/error.h"
#include "optimizer/format.h"
#include "optimizer/image_extent.h"

namespace optimizer {

inline constexpr uint64_t kMemoryBudget = 3ull << 30;

// The bytes a pixel (of the picture, or of an animation's canvas) costs from `source` into
// `target` (target == source: compression). `lossless_png` / `lossless_webp`: the encoder's
// lossless mode. `whole_animation`: every frame is composited (an animation into GIF or WebP),
// else the first frame alone.
struct MemoryPath {
  OptimizerFormat source = OptimizerFormat::Png;
  OptimizerFormat target = OptimizerFormat::Png;
  bool lossless_png = false;
  bool lossless_webp = false;
  bool whole_animation = false;
};

// What the picture of extent `e` costs on `path`, in bytes.
uint64_t memory_needed(const MemoryPath& path, const ImageExtent& e);

// Within kMemoryBudget, or pixel_limit_error(n) with n the pixels the path takes.
Status check_memory(const MemoryPath& path, const ImageExtent& e);

}  // namespace optimizer
