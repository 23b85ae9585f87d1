#pragma once
// Hostile pictures, small on disk, built byte by byte (or with the codec library where a valid
// stream is needed): animations whose canvas x frame count passes the pixel limit while every
// frame is one pixel, and JPEGs of many valid progressive scans.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace image_bombs {

using Bytes = std::vector<std::uint8_t>;

// A GIF89a whose logical screen is width x height, holding `frames` frames of one opaque pixel
// each, 100 ms apart, looping forever. Frame f draws at (f % width, 0), so every frame shows
// something new.
Bytes animated_gif(std::uint16_t width, std::uint16_t height, std::uint32_t frames);

// An animated WebP (VP8X + ANIM + ANMF chunks) of a width x height canvas (width at least 2)
// holding `frames` lossless frames of one opaque pixel each, 100 ms apart; frame f draws at
// (2 x (f % (width / 2)), 0).
Bytes animated_webp(std::uint32_t width, std::uint32_t height, std::uint32_t frames);

// A GIF89a with a width x height logical screen holding `frames` frames of frame_side x
// frame_side pixels at (0, 0), all of colour 0 and reaching far past a small screen. The image
// data is LZW at its densest (each code one pixel longer than the last, a clear code when the
// table is full), so a frame of 2^28 pixels takes some 190 KB.
Bytes gif_frames_past_screen(std::uint16_t width, std::uint16_t height, std::uint16_t frame_side,
                             std::uint32_t frames);

// The start of a PNG: signature, an IHDR of width x height in the given colour type and bit
// depth, and an IDAT with the first bytes of its (deflated, all-zero) data; nothing after, so
// the file is cut short. What a header check refuses before any decoder reads on.
Bytes png_header(std::uint32_t width, std::uint32_t height, std::uint8_t color_type,
                 std::uint8_t bit_depth);

// A little-endian TIFF of `pages` uncompressed pages of width x height, `samples` samples of
// `bits` bits each (IEEE floating point when bits is 64, unsigned integers otherwise; RGB from 3
// samples on, else gray, the rest as extra samples), each page with one strip of a few bytes:
// the directories are whole, the image data is not.
Bytes tiff_header(std::uint32_t width, std::uint32_t height, std::uint16_t samples,
                  std::uint16_t bits, std::uint32_t pages);

// `jpeg` with `count` APP1 segments of XMP, each of `payload` bytes (at most 65504) after the
// XMP signature, inserted right after SOI.
Bytes with_xmp_segments(const Bytes& jpeg, std::uint32_t count, std::uint32_t payload);

// A gray progressive JPEG of width x height written by libjpeg with a valid script of exactly
// `scans` scans (2 to 505): one DC scan, then each AC coefficient alone in successive
// approximation passes.
Bytes progressive_jpeg(int width, int height, int scans);

// The number of scans (SOS markers) a JPEG stream holds, counted independently of the code
// under test.
int jpeg_scans(const Bytes& jpeg);

}  // namespace image_bombs
