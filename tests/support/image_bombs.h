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

// A gray progressive JPEG of width x height written by libjpeg with a valid script of exactly
// `scans` scans (2 to 505): one DC scan, then each AC coefficient alone in successive
// approximation passes.
Bytes progressive_jpeg(int width, int height, int scans);

// The number of scans (SOS markers) a JPEG stream holds, counted independently of the code
// under test.
int jpeg_scans(const Bytes& jpeg);

}  // namespace image_bombs
