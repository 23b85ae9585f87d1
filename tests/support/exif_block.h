#pragma once
// A minimal EXIF block (a TIFF structure) holding only IFD0's orientation tag, for fixtures of
// both the optimiser's and the image pipeline's tests. Most writers store the orientation as a
// SHORT; some store it as a LONG, an SSHORT or an SLONG, which readers must take as well.
#include <cstdint>
#include <vector>

namespace exif_block {

// The TIFF field types the orientation tag is written in.
enum class Type : std::uint16_t { Short = 3, Long = 4, Sshort = 8, Slong = 9 };

inline std::vector<std::uint8_t> with_orientation(int orientation, bool big_endian = true,
                                                  Type type = Type::Short) {
  std::vector<std::uint8_t> b;
  auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      const int shift = 8 * (big_endian ? bytes - 1 - i : i);
      b.push_back(static_cast<std::uint8_t>(v >> shift));
    }
  };
  b = big_endian ? std::vector<std::uint8_t>{'M', 'M'} : std::vector<std::uint8_t>{'I', 'I'};
  put(42, 2);
  put(8, 4);  // IFD0 right after the header
  put(1, 2);  // one entry
  put(0x0112, 2);
  put(static_cast<std::uint16_t>(type), 2);
  put(1, 4);  // one value, stored inline in the 4-byte value field
  if (type == Type::Short || type == Type::Sshort) {
    put(static_cast<std::uint32_t>(orientation), 2);
    put(0, 2);
  } else {
    put(static_cast<std::uint32_t>(orientation), 4);
  }
  put(0, 4);  // no next IFD
  return b;
}

}  // namespace exif_block
