// Type detection and the metadata parsers that read untrusted bytes (EXIF, ICC header).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "optimizer/format.h"
#include "optimizer/metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  (void)optimizer::detect_format(in);
  (void)optimizer::exif_orientation(in);
  (void)optimizer::icc_space(in);
  std::vector<uint8_t> copy(in.begin(), in.end());
  if (optimizer::reset_exif_orientation(copy) && optimizer::exif_orientation(copy) != 1)
    __builtin_trap();
  return 0;
}
