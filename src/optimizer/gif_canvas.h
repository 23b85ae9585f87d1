#pragma once
// What the GIF operations of gif_codec.h share: a canvas of RGBA pixels with GIF's disposal
// operations, drawing a frame record onto it, rectangles of pixels, and opening a file at its
// first frame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "optimizer/error.h"
#include "optimizer/gif_reader.h"
#include "optimizer/palette.h"

namespace optimizer {

// A rectangle of pixels.
struct PixelRect {
  uint32_t left = 0, top = 0, width = 0, height = 0;
};

// The smallest rectangle of a width x height grid that holds every pixel where `inside(x, y)`;
// none when no pixel is inside.
template <class Inside>
std::optional<PixelRect> bounding_box(uint32_t width, uint32_t height, Inside inside) {
  uint32_t min_x = width, min_y = height, max_x = 0, max_y = 0;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      if (inside(x, y)) {
        min_x = std::min(min_x, x), max_x = std::max(max_x, x);
        min_y = std::min(min_y, y), max_y = std::max(max_y, y);
      }
  if (min_x > max_x) return std::nullopt;
  return PixelRect{min_x, min_y, max_x - min_x + 1, max_y - min_y + 1};
}

// The pixels of `rect` cut from an image `width` pixels wide with `bytes` bytes per pixel.
// REQUIRES: rect lies within the image.
std::vector<uint8_t> crop(std::span<const uint8_t> image, uint32_t width, size_t bytes,
                          const PixelRect& rect);

// A canvas of RGBA pixels; alpha 0 is nothing drawn (the page shows).
struct GifCanvas {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> px;

  Status init(uint32_t width, uint32_t height);
  uint8_t* at(uint32_t x, uint32_t y) { return &px[(size_t{y} * w + x) * 4]; }
  const uint8_t* at(uint32_t x, uint32_t y) const { return &px[(size_t{y} * w + x) * 4]; }
  // Disposal "restore previous" only ever puts back the frame's own rectangle, so only that is
  // kept: copying the whole canvas for each such frame would make a large screen with many
  // small frames cost canvas x frames.
  void save(uint32_t l, uint32_t t, uint32_t fw, uint32_t fh);
  void restore();
  void clear(uint32_t l, uint32_t t, uint32_t fw, uint32_t fh);

 private:
  // The part of a rectangle on the canvas.
  PixelRect clip(uint32_t l, uint32_t t, uint32_t fw, uint32_t fh) const;
  std::vector<uint8_t> saved;
  PixelRect saved_rect;
};

// Before a frame is drawn: keeps what its disposal "restore previous" puts back.
void keep_for_disposal(GifCanvas& canvas, const GifFrame& frame);
// After it was shown: its disposal (clear its rectangle, or restore what it covered).
void dispose(GifCanvas& canvas, const GifFrame& frame);

// Palette entries as RGBA words; indices past the table draw black, as browsers do.
std::array<uint32_t, 256> rgba_words(const std::vector<PaletteColor>& palette);

// Draws the frame's non-transparent pixels, as far as they lie on the canvas.
void draw_frame(GifCanvas& canvas, const GifFrame& frame);

// The reader after the first frame, and the canvas: the logical screen, or the first frame's
// extent when the screen is empty. Fails on a file without an image and on a canvas over the
// pixel limit.
struct FirstFrame {
  std::unique_ptr<GifReader> reader;
  GifFrame frame;
  uint32_t width = 0, height = 0;
};
Result<FirstFrame> open_first_frame(std::span<const uint8_t> data);

// For work on every frame: refuses an animation whose frames, each counted at the canvas size or
// at its own where it is larger, pass the pixel limit. The canvas is as open_first_frame() finds
// it. Found from the blocks alone, before any frame is decoded.
Status check_whole_animation(std::span<const uint8_t> data);

}  // namespace optimizer
