#pragma once
// What one compression may hold in memory, and what each path holds per pixel of its picture.
//
// The pixel limit bounds a job's time; memory differs far more between paths: a still picture
// costs from about 10 bytes a pixel (into JPEG or opaque WebP) to 40 (into WebP with alpha,
// whose plane is coded losslessly), and an animation some canvases per pixel whatever its frame
// count. Each path's cost per pixel (bench/image/path_memory, rounded up) times the picture's
// pixels must stay within kMemoryBudget: a costlier path takes fewer pixels. Checked from the
// header (image_extent.h) before anything is decoded; refused with the pixel limit's text and
// code at the number of pixels the path takes ("Image is too large: more than <n> pixels").
//
// 4 GiB keeps what cameras and panorama tools make working on every path: 100 megapixels of 8-bit
// samples fit everywhere (into WebP with alpha at 40 or 41 bytes a pixel, the costliest still
// path), 126 to 143 into PNG, the whole pixel limit into JPEG, TIFF and opaque WebP. An animation's
// canvas may reach 97 megapixels (WebP into GIF) to 153 (into WebP), more for a GIF into GIF whose
// frames are small. A crafted file of a kilobyte cannot take more than that, where an 8 GB machine
// would otherwise lose the process to the out-of-memory killer.

#include <cstdint>
#include <span>

#include "optimizer/error.h"
#include "optimizer/format.h"
#include "optimizer/image_extent.h"

namespace optimizer {

inline constexpr uint64_t kMemoryBudget = 4ull << 30;

// A path from `source` into `target` (target == source: compression). `lossless_webp`: the
// encoder's lossless mode (PNG's costs the same either way). `whole_animation`: every frame is
// composited (an animation into GIF or WebP), else the first frame alone.
struct MemoryPath {
  OptimizerFormat source = OptimizerFormat::Png;
  OptimizerFormat target = OptimizerFormat::Png;
  bool lossless_webp = false;
  bool whole_animation = false;
};

// What the picture of extent `e` costs on `path`, in bytes: its pixels (an animation's canvas)
// at the path's cost, and a GIF's largest frame at its own.
uint64_t memory_needed(const MemoryPath& path, const ImageExtent& e);

// Within kMemoryBudget, or pixel_limit_error(n) with n the pixels the path takes.
Status check_memory(const MemoryPath& path, const ImageExtent& e);

}  // namespace optimizer
