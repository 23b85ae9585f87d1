#pragma once
// Small images for the image and file tests, made with libvips so each test shows the property
// it needs (an ICC profile, alpha, an orientation tag, animation, CMYK, damage at an offset).
// Every picture is deterministic: the noise has a fixed seed.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "exif_block.h"

namespace image_fixtures {

namespace fs = std::filesystem;

struct PhotoOptions {
  int width = 96;
  int height = 64;
  int quality = 90;     // JPEG and WebP
  bool icc = false;     // embed libvips's sRGB profile
  int orientation = 0;  // EXIF orientation tag, 0: none
  bool gray = false;
};

// A photo-like picture: smooth gradients with fine noise. The format follows the extension
// (.jpg, .png, .webp, .gif, .tif).
void write_photo(const fs::path& path, const PhotoOptions& options = {});
// RGBA PNG: an opaque white square on fully transparent black (the other pixels).
void write_alpha_square(const fs::path& path, int size, int square_from, int square_to);
// An animated GIF of `frames` frames of width x height, 100 ms each, looping forever.
void write_animated_gif(const fs::path& path, int width, int height, int frames);
// A CMYK JPEG carrying libvips's CMYK profile.
void write_cmyk_jpeg(const fs::path& path, int width, int height);
// An image whose top-left quarter is red and the rest blue, with an EXIF orientation tag of the
// given type (none for orientation 0).
void write_marked_jpeg(const fs::path& path, int width, int height, int orientation,
                       exif_block::Type type = exif_block::Type::Short);

std::vector<std::uint8_t> read_bytes(const fs::path& path);
void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes);
void truncate_to(const fs::path& path, std::uintmax_t size);

// What a file holds, read back with libvips (independent of the code under test).
struct Decoded {
  int width = 0;
  int height = 0;
  int bands = 0;
  int pages = 1;
  bool has_icc = false;
  std::vector<std::uint8_t> icc;  // the profile's bytes
  bool interlaced = false;        // progressive JPEG, interlaced PNG or GIF
  int orientation = 0;            // 0 when the file has no orientation tag
  std::string interpretation;
  std::string loader;  // "jpegload", "pngload", ... from the content
};
Decoded inspect(const fs::path& path);
// Mean of each band in the given rectangle, for checking where a colour ended up.
std::vector<double> mean_color(const fs::path& path, int left, int top, int width, int height);
// Every pixel as 8-bit samples, band-interleaved, row by row.
std::vector<std::uint8_t> pixels(const fs::path& path);

// The picture resized to width x height by libvips's Lanczos3 reduce alone (no pre-shrink), as
// 8-bit samples like pixels().
std::vector<std::uint8_t> lanczos3_pixels(const fs::path& path, int width, int height);

// The folder of the fixtures kept in the repository (tests/support/fixtures).
fs::path kept(const std::string& name);

}  // namespace image_fixtures
