#pragma once
// Animations pass from a decoder to an encoder one composited frame at a time, so memory holds a
// canvas or two whatever the frame count.

#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "optimizer/error.h"
#include "optimizer/raster.h"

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

// The first frame of an animation, composited as it is shown: what a still target takes of an
// animated source. It asks for no frame after the first.
class FirstFrameSink final : public FrameSink {
 public:
  Status begin(const AnimationInfo& info) override {
    auto r = make_raster(info.width, info.height, PixelFormat::Rgba);
    if (!r) return r.error();
    raster_ = std::move(*r);
    return {};
  }
  Status frame(std::span<const uint8_t> rgba, uint32_t) override {
    std::memcpy(raster_.pixels.data(), rgba.data(), raster_.pixels.size());
    got_ = true;
    return {};
  }
  bool satisfied() const override { return got_; }

  bool got() const { return got_; }  // false when the animation had no frame
  Raster take_raster() { return std::move(raster_); }

 private:
  Raster raster_;
  bool got_ = false;
};

}  // namespace optimizer
