#pragma once
// GIF operations over gif_reader / gif_writer: recompression that keeps every frame's timing,
// disposal, transparency and the loop count; compositing into full frames for conversion; and
// encoding full RGBA frames (a still picture or an animation) into a GIF.
//
// Quality (1..100) controls loss: 100 is lossless (frames are still re-optimised: pixels that
// repeat the frame beneath become transparent and frames shrink to what changed); lower values
// let the LZW coder substitute near colours, and below 50 the palettes shrink too.
//
// Sources: gif_recompress.cpp (recompression), gif_canvas.cpp (compositing, and the canvas the
// three share), gif_animation_writer.cpp (encoding full frames).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "optimizer/animation.h"
#include "optimizer/error.h"
#include "optimizer/picture.h"

namespace optimizer {

Result<std::vector<uint8_t>> recompress_gif(std::span<const uint8_t> data, uint32_t quality);

// Every frame composited on the canvas, as a browser shows it (a delay of 0 or 1 hundredths
// plays as 100 ms). The pixel limit counts the whole animation (canvas x frame count, a frame
// larger than the canvas at its own size).
Status decode_gif_animation(std::span<const uint8_t> data, FrameSink& sink);

// The first frame, composited (Rgba).
Result<Picture> decode_gif(std::span<const uint8_t> data);

// Encodes full canvases into a GIF: palettes by libimagequant, then the same lossy coder.
class GifAnimationWriter final : public FrameSink {
 public:
  explicit GifAnimationWriter(uint32_t quality);
  ~GifAnimationWriter() override;
  Status begin(const AnimationInfo& info) override;
  Status frame(std::span<const uint8_t> rgba, uint32_t duration_ms) override;
  Result<std::vector<uint8_t>> finish();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// The quality as the GIF operations use it: 1..100.
inline uint32_t clamp_gif_quality(uint32_t quality) {
  return std::clamp<uint32_t>(quality, 1, 100);
}

// Lossy-coder threshold for a quality (0 at 100).
uint32_t gif_threshold(uint32_t quality);

}  // namespace optimizer
