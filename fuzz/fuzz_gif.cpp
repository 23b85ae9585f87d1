// GIF: streaming frame records, compositing, and (for small canvases) recompression, whose
// lossless output must show the same frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "optimizer/animation.h"
#include "optimizer/gif_codec.h"
#include "optimizer/gif_reader.h"
#include "optimizer/pixel_limit.h"

namespace {
struct Frames final : optimizer::FrameSink {
  std::vector<std::vector<uint8_t>> frames;
  bool keep = false;
  optimizer::Status begin(const optimizer::AnimationInfo& info) override {
    keep = uint64_t{info.width} * info.height <= 4096;
    return {};
  }
  optimizer::Status frame(std::span<const uint8_t> rgba, uint32_t) override {
    if (keep && frames.size() < 64) frames.emplace_back(rgba.begin(), rgba.end());
    return {};
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  // A screen, or frames on it, near the pixel limit are legal but cost seconds per run; the
  // tests cover those. Past the limit the decoder refuses at once, which is kept.
  if (size >= 10) {
    const uint64_t screen = uint64_t(data[6] | data[7] << 8) * (data[8] | data[9] << 8);
    const uint64_t composited = optimizer::gif_frame_sizes(in, screen).composited;
    if (screen > (1u << 24) || (composited > (1u << 24) && composited <= optimizer::kMaxPixels))
      return 0;
  }
  Frames source;
  if (!optimizer::decode_gif_animation(in, source).ok()) return 0;
  if (!source.keep || source.frames.size() >= 64) return 0;
  auto out = optimizer::recompress_gif(in, 100);
  if (!out) return 0;  // e.g. a frame table the writer refuses
  Frames again;
  if (!optimizer::decode_gif_animation(*out, again).ok()) std::abort();
  if (again.frames != source.frames) std::abort();
  (void)optimizer::recompress_gif(in, 30);
  return 0;
}
