// PNG decoding; small pictures also go through the lossless encoder, whose output must decode to
// exactly the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "optimizer/png_decoder.h"
#include "optimizer/png_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto png = optimizer::decode_png_exact({data, size});
  if (!png || png->rgba.size() > (1u << 18)) return 0;
  optimizer::PngEncodeOptions o;
  o.level = static_cast<uint8_t>(size % 7);
  o.icc = png->meta.icc;
  o.color = png->color;
  auto out = optimizer::encode_png_lossless(png->rgba, png->width, png->height, png->sixteen, o);
  if (!out) std::abort();
  auto again = optimizer::decode_png_exact(*out);
  if (!again || again->width != png->width || again->height != png->height) std::abort();
  // A 16-bit picture may be narrowed to 8 bits when nothing is lost; compare sample values.
  const size_t n = size_t{png->width} * png->height * 4;
  for (size_t i = 0; i < n; ++i) {
    const unsigned a =
        png->sixteen ? reinterpret_cast<const uint16_t*>(png->rgba.data())[i] : png->rgba[i];
    const unsigned b =
        again->sixteen ? reinterpret_cast<const uint16_t*>(again->rgba.data())[i] : again->rgba[i];
    const unsigned a16 = png->sixteen ? a : a * 257, b16 = again->sixteen ? b : b * 257;
    if (a16 != b16) std::abort();
  }
  return 0;
}
