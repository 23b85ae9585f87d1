/*
 * Recognises the five formats by fixed signatures at the start of the data, and names them for
 * messages.
 */
#include "optimizer/format.h"

#include <cstring>

namespace optimizer {

std::optional<OptimizerFormat> detect_format(std::span<const uint8_t> d) {
  // True when d holds n bytes at offset `at` equal to sig; data too short for a signature never
  // matches, so empty input gives nullopt.
  auto starts = [&](const char* sig, size_t n, size_t at = 0) {
    return d.size() >= at + n && std::memcmp(d.data() + at, sig, n) == 0;
  };
  if (starts("\xFF\xD8\xFF", 3)) return OptimizerFormat::Jpeg;
  if (starts("\x89PNG\r\n\x1A\n", 8)) return OptimizerFormat::Png;
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return OptimizerFormat::Gif;
  if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return OptimizerFormat::WebP;
  // Classic TIFF (42) and BigTIFF (43), either byte order.
  if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
    return OptimizerFormat::Tiff;
  return std::nullopt;
}

const char* format_name(OptimizerFormat f) {
  switch (f) {
    case OptimizerFormat::Jpeg:
      return "JPEG";
    case OptimizerFormat::Png:
      return "PNG";
    case OptimizerFormat::Gif:
      return "GIF";
    case OptimizerFormat::WebP:
      return "WebP";
    case OptimizerFormat::Tiff:
      return "TIFF";
  }
  // Reached only for a value outside the enumerators, since every case returns.
  return "image";
}

}  // namespace optimizer
