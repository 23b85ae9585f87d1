#pragma once
// WebP over libwebp: still pictures, and animations through libwebp's demux/mux (WebPAnimDecoder /
// WebPAnimEncoder), streamed frame by frame.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "optimizer/animation.h"
#include "optimizer/error.h"
#include "optimizer/picture.h"

namespace optimizer {

bool webp_is_animated(std::span<const uint8_t> data);

// The container's ICC, EXIF and XMP chunks (orientation parsed), without decoding pixels.
Metadata read_webp_metadata(std::span<const uint8_t> data);

// A still WebP (or an animation's first frame) as Rgb or Rgba, oriented by its EXIF chunk.
Result<Picture> decode_webp(std::span<const uint8_t> data);

// Every frame of an animated (or still) WebP, composited on its canvas, into `sink`. The pixel
// limit counts the whole animation (canvas x frame count), from the chunk headers.
Status decode_webp_animation(std::span<const uint8_t> data, FrameSink& sink);

struct WebPEncodeOptions {
  uint32_t quality = 75;  // clamped to 0..100
  bool lossless = false;
  // libwebp's sharp RGB -> YUV conversion (lossy only): at equal SSIM some 13 % smaller from
  // pixels that were never 4:2:0 YUV of this kind, for some 60 % more time; pixels decoded from a
  // WebP are already on its own chroma grid, which the plain conversion lands back on.
  bool sharp_yuv = true;
  std::span<const uint8_t> icc;
  std::span<const uint8_t> exif;
  std::span<const uint8_t> xmp;
};

// REQUIRES: raster format Rgb or Rgba (convert others first).
Result<std::vector<uint8_t>> encode_webp(const Raster& raster, const WebPEncodeOptions& options);

// Collects frames into an animated WebP. A single-frame animation comes out as a still WebP.
class WebPAnimationWriter final : public FrameSink {
 public:
  explicit WebPAnimationWriter(const WebPEncodeOptions& options);
  ~WebPAnimationWriter() override;
  Status begin(const AnimationInfo& info) override;
  Status frame(std::span<const uint8_t> rgba, uint32_t duration_ms) override;
  Result<std::vector<uint8_t>> finish();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace optimizer
