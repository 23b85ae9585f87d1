#include "optimizer/metadata.h"

#include <cstring>
#include <optional>

namespace optimizer {

namespace {

constexpr uint8_t kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};

size_t prefix_length(std::span<const uint8_t> b) {
  return b.size() >= 6 && std::memcmp(b.data(), kExifPrefix, 6) == 0 ? 6 : 0;
}

// TIFF field types an orientation may be stored in. Most writers use SHORT; some use LONG, SLONG
// or SSHORT, which libvips (and so the resize path) reads as well.
constexpr uint16_t kShort = 3, kLong = 4, kSshort = 8, kSlong = 9;

// Where IFD0's orientation value is stored inline, and in which type.
struct OrientationField {
  size_t at = 0;  // offset of the value within the block
  uint16_t type = kShort;
  bool big_endian = false;
};

// The orientation field of IFD0: tag 0x0112 with one value of an integer type of 2 or 4 bytes.
std::optional<OrientationField> find_orientation(std::span<const uint8_t> block) {
  const size_t base = prefix_length(block);
  auto t = block.subspan(base);
  if (t.size() < 8) return std::nullopt;
  bool big_endian = false;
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
    if (u16(entry) == 0x0112) {
      const auto type = static_cast<uint16_t>(u16(entry + 2));
      if ((type != kShort && type != kLong && type != kSshort && type != kSlong) ||
          u32(entry + 4) != 1)
        return std::nullopt;
      return OrientationField{base + entry + 8, type, big_endian};
    }
  }
  return std::nullopt;
}

// The value's width in bytes: the 4-byte types fill the entry's value field.
size_t width_of(const OrientationField& f) { return f.type == kShort || f.type == kSshort ? 2 : 4; }

}  // namespace

int exif_orientation(std::span<const uint8_t> exif) {
  auto f = find_orientation(exif);
  if (!f) return 1;
  const size_t n = width_of(*f);
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t byte = exif[f->at + (f->big_endian ? i : n - 1 - i)];
    v = (v << 8) | byte;
  }
  // A negative SSHORT or SLONG has its top bit set, so it falls outside 1..8 here as well.
  return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
}

bool reset_exif_orientation(std::vector<uint8_t>& exif) {
  auto f = find_orientation(exif);
  if (!f) return false;
  const size_t n = width_of(*f);
  for (size_t i = 0; i < n; ++i) exif[f->at + i] = 0;
  exif[f->at + (f->big_endian ? n - 1 : 0)] = 1;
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
