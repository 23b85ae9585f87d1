#include "optimizer/metadata.h"

#include <cstring>
#include <optional>

namespace optimizer {

namespace {

constexpr uint8_t kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};

size_t prefix_length(std::span<const uint8_t> b) {
  return b.size() >= 6 && std::memcmp(b.data(), kExifPrefix, 6) == 0 ? 6 : 0;
}

// Offset, within the block, of the orientation value (a SHORT) in IFD0, if there is one.
std::optional<size_t> find_orientation(std::span<const uint8_t> block, bool& big_endian) {
  const size_t base = prefix_length(block);
  auto t = block.subspan(base);
  if (t.size() < 8) return std::nullopt;
  if (t[0] == 'I' && t[1] == 'I') {
    big_endian = false;
  } else if (t[0] == 'M' && t[1] == 'M') {
    big_endian = true;
  } else {
    return std::nullopt;
  }
  auto u16 = [&](size_t at) -> uint32_t {
    return big_endian ? (t[at] << 8) | t[at + 1] : t[at] | (t[at + 1] << 8);
  };
  auto u32 = [&](size_t at) -> uint32_t {
    return big_endian ? (uint32_t{t[at]} << 24) | (t[at + 1] << 16) | (t[at + 2] << 8) | t[at + 3]
                      : t[at] | (t[at + 1] << 8) | (t[at + 2] << 16) | (uint32_t{t[at + 3]} << 24);
  };
  if (u16(2) != 42) return std::nullopt;
  const size_t ifd = u32(4);
  if (ifd > t.size() || t.size() - ifd < 2) return std::nullopt;
  const size_t count = u16(ifd);
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = ifd + 2 + i * 12;
    if (entry > t.size() || t.size() - entry < 12) return std::nullopt;
    // Tag 0x0112 (Orientation), type SHORT, one value stored inline.
    if (u16(entry) == 0x0112) {
      if (u16(entry + 2) != 3 || u32(entry + 4) != 1) return std::nullopt;
      return base + entry + 8;
    }
  }
  return std::nullopt;
}

}  // namespace

int exif_orientation(std::span<const uint8_t> exif) {
  bool be = false;
  auto at = find_orientation(exif, be);
  if (!at) return 1;
  const unsigned v = be ? (exif[*at] << 8) | exif[*at + 1] : exif[*at] | (exif[*at + 1] << 8);
  return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
}

bool reset_exif_orientation(std::vector<uint8_t>& exif) {
  bool be = false;
  auto at = find_orientation(exif, be);
  if (!at) return false;
  exif[*at] = be ? 0 : 1;
  exif[*at + 1] = be ? 1 : 0;
  return true;
}

std::vector<uint8_t> strip_exif_prefix(std::span<const uint8_t> exif) {
  auto rest = exif.subspan(prefix_length(exif));
  return {rest.begin(), rest.end()};
}

IccSpace icc_space(std::span<const uint8_t> icc) {
  if (icc.size() < 132) return IccSpace::Other;  // a header is 128 bytes plus the tag count
  const uint8_t* s = icc.data() + 16;
  if (std::memcmp(s, "RGB ", 4) == 0) return IccSpace::Rgb;
  if (std::memcmp(s, "GRAY", 4) == 0) return IccSpace::Gray;
  if (std::memcmp(s, "CMYK", 4) == 0) return IccSpace::Cmyk;
  return IccSpace::Other;
}

}  // namespace optimizer
