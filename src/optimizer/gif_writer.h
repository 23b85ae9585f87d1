#pragma once
// GIF writing over giflib: screen, loop extension, control extensions and image descriptors go
// through giflib; the image data is our own LZW stream (gif_lzw.h), handed over as raw code blocks.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "optimizer/error.h"
#include "optimizer/palette.h"

struct GifFileType;

namespace optimizer {

struct GifFrameOut {
  uint32_t left = 0, top = 0, width = 0, height = 0;
  std::span<const PaletteColor> local_palette;  // empty: the global table
  int transparent = -1;
  int disposal = 0;
  uint32_t delay_cs = 0;
  bool user_input = false;
  bool write_control = true;        // write a graphics control extension
  std::span<uint8_t> indices;       // width * height; rewritten with what the lossy coder chose
  std::span<const uint8_t> wanted;  // RGBA per pixel for the lossy coder
  std::span<const uint8_t> canvas;  // RGBA beneath the frame, or empty (transparent)
  uint32_t threshold = 0;
  // Image data already made by lzw_encode (with indices rewritten to match); written as is.
  std::span<const uint8_t> encoded;
};

// Pads a palette with black to the next power of two (at least 2), as GIF tables must be.
std::vector<PaletteColor> pad_palette(std::span<const PaletteColor> palette);
// Bits per index of a table of this many entries (1..8).
int palette_bits(size_t entries);
// The LZW code size GIF image data uses with a table of this many entries.
inline int lzw_code_size(size_t entries) { return std::max(2, palette_bits(entries)); }

class GifWriter {
 public:
  GifWriter() = default;
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // `loop_count`: -1 writes no loop extension, 0 loops forever.
  Status open(uint32_t width, uint32_t height, std::span<const PaletteColor> global_palette,
              int background_index, int loop_count);
  Status add(GifFrameOut& frame);
  Result<std::vector<uint8_t>> finish();

 private:
  static int write(GifFileType* gif, const uint8_t* buf, int len);
  Error failure(const char* what) const;

  GifFileType* gif_ = nullptr;
  std::vector<uint8_t> out_;
  std::vector<PaletteColor> global_;
  bool failed_write_ = false;
};

}  // namespace optimizer
