// WebP: still decoding with metadata and orientation, and animation decoding.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstddef>
#include <cstdint>

#include "optimizer/animation.h"
#include "optimizer/pixel_limit.h"
#include "optimizer/webp_codec.h"

namespace {
struct Count final : optimizer::FrameSink {
  int frames = 0;
  optimizer::Status begin(const optimizer::AnimationInfo&) override { return {}; }
  optimizer::Status frame(std::span<const uint8_t>, uint32_t) override {
    ++frames;
    return {};
  }
  bool satisfied() const override { return frames >= 32; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  // A canvas near the pixel limit is legal, but each of its frames takes seconds to compose,
  // and so do many frames on a large canvas; the harness leaves those to the tests and keeps
  // its runs fast. Past the limit counted over the frames the decoder refuses at once, which is
  // kept.
  WebPBitstreamFeatures f;
  if (WebPGetFeatures(data, size, &f) == VP8_STATUS_OK) {
    const uint64_t canvas = uint64_t(f.width) * f.height;
    if (canvas > (1u << 24)) return 0;
    WebPData wd{data, size};
    if (WebPDemuxer* demux = WebPDemux(&wd)) {
      const uint64_t frames = WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT);
      WebPDemuxDelete(demux);
      const uint64_t composited = canvas * frames;
      if (composited > (1u << 24) && composited <= optimizer::kMaxPixels) return 0;
    }
  }
  (void)optimizer::decode_webp(in);
  (void)optimizer::read_webp_metadata(in);
  Count count;
  (void)optimizer::decode_webp_animation(in, count);
  return 0;
}
