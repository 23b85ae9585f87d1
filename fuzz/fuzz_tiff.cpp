// TIFF: the RGBA reader path and the page-by-page recompression.
#include <cstddef>
#include <cstdint>

#include "optimizer/tiff_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  (void)optimizer::decode_tiff(in);
  (void)optimizer::recompress_tiff(in, optimizer::TiffEncodeOptions{});
  return 0;
}
