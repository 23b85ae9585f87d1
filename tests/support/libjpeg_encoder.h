#pragma once
// JPEG streams written by libjpeg's own compressor, for tests that need a file made
// independently of the optimiser's encoder: a reference to compare against, or a stream the
// encoder would never write.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

namespace libjpeg_encoder {

struct Image {
  int width = 0, height = 0;
  int components = 0;  // samples per pixel in `color_space`
  J_COLOR_SPACE color_space = JCS_UNKNOWN;
};

// Compresses `image` into memory with libjpeg's defaults, after `configure` has changed them
// (tables, sampling, colour space of the file, scan script; what it points the compressor at
// must outlive the call). `fill_row` writes row y's width x components samples into `row`.
std::vector<std::uint8_t> encode(
    const Image& image, const std::function<void(jpeg_compress_struct&)>& configure,
    const std::function<void(std::uint32_t y, JSAMPLE* row)>& fill_row);

}  // namespace libjpeg_encoder
