#pragma once
// What a decoder finds beside the pixels, and the small parsers over it: the EXIF orientation
// and the colour space of an ICC profile.

#include <cstdint>
#include <span>
#include <vector>

namespace optimizer {

struct Metadata {
  std::vector<uint8_t> icc;   // ICC profile, empty when none
  std::vector<uint8_t> exif;  // EXIF as a TIFF structure ("II*\0"/"MM\0*" first), empty if none
  std::vector<uint8_t> xmp;   // XMP packet, empty if none
  int orientation = 1;        // EXIF (or TIFF) orientation 1..8 of the stored pixels
};

// The orientation tag of IFD0 in an EXIF block (with or without the "Exif\0\0" prefix): one
// value of type SHORT, LONG, SSHORT or SLONG from 1 to 8, read as libvips reads it; 1 when absent,
// unreadable or out of range. Never reads outside `exif`.
int exif_orientation(std::span<const uint8_t> exif);

// Sets the orientation tag of IFD0 to 1 in place, in the tag's own type and width, for metadata
// kept beside pixels that were already turned upright. Returns false when the block has no
// readable orientation tag.
bool reset_exif_orientation(std::vector<uint8_t>& exif);

// Drops a leading "Exif\0\0" so the block starts at its TIFF header.
std::vector<uint8_t> strip_exif_prefix(std::span<const uint8_t> exif);

enum class IccSpace { Rgb, Gray, Cmyk, Other };
// The data colour space from an ICC header; Other when the profile is too short or unusual.
IccSpace icc_space(std::span<const uint8_t> icc);

}  // namespace optimizer
