#pragma once
// The largest image the optimiser accepts, checked from the header before any pixel memory is
// allocated: 16384 x 16384. An animation that is decoded whole counts every frame at its canvas
// size (canvas width x height x frame count), as that is what compositing it costs in time; one
// taken for its first frame alone counts that frame. Callers that allocate pixels themselves (a
// resize) check the same limit with exceeds_pixel_limit() and report pixel_limit_error(). Paths
// whose pixels are costlier (wide samples, encoders that hold many bytes per pixel) take fewer
// (see memory_budget.h and tiff_codec.h).

#include <cstdint>
#include <string>
#include <string_view>

#include "optimizer/error.h"

namespace optimizer {

inline constexpr uint64_t kMaxPixels = 268'435'456;
inline constexpr std::string_view kPixelLimitMessage =
    "Image is too large: more than 268435456 pixels";
inline constexpr int kPixelLimitCode = kPixelLimit;

constexpr bool exceeds_pixel_limit(uint64_t width, uint64_t height) {
  return width != 0 && height > kMaxPixels / width;
}
// The whole animation: `frames` canvases of width x height.
constexpr bool exceeds_pixel_limit(uint64_t width, uint64_t height, uint64_t frames) {
  if (width == 0 || height == 0 || frames == 0) return false;
  if (exceeds_pixel_limit(width, height)) return true;
  return frames > kMaxPixels / (width * height);
}
inline Error pixel_limit_error() { return Error{std::string(kPixelLimitMessage), kPixelLimitCode}; }

// The same refusal for a path whose pixels cost more memory than most, and which therefore takes
// fewer of them: "Image is too large: more than <max_pixels> pixels", with the pixel limit's code.
inline Error pixel_limit_error(uint64_t max_pixels) {
  return Error{"Image is too large: more than " + std::to_string(max_pixels) + " pixels",
               kPixelLimitCode};
}

}  // namespace optimizer
