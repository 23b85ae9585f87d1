#pragma once
// Animations pass from a decoder to an encoder one composited frame at a time, so memory holds a
// canvas or two whatever the frame count.

#include <cstdint>
#include <span>

#include "optimizer/error.h"

namespace optimizer {

struct AnimationInfo {
  uint32_t width = 0, height = 0;  // canvas
  int loop_count = 0;              // plays in all: 0 forever, 1 once, N times
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual Status begin(const AnimationInfo& info) = 0;
  // `rgba`: the whole canvas (width * height RGBA) as it is shown for `duration_ms`.
  virtual Status frame(std::span<const uint8_t> rgba, uint32_t duration_ms) = 0;
  // True once the sink wants no more frames (a still target takes only the first).
  virtual bool satisfied() const { return false; }
};

}  // namespace optimizer
