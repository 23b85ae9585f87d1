#pragma once
// The largest image (or animation frame / canvas) the optimiser accepts, checked from the header
// before any pixel memory is allocated: 16384 x 16384. Callers that allocate pixels themselves
// (a resize) check the same limit with exceeds_pixel_limit() and report pixel_limit_error().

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
inline Error pixel_limit_error() { return Error{std::string(kPixelLimitMessage), kPixelLimitCode}; }

}  // namespace optimizer
