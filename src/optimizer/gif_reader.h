#pragma once
// Streaming GIF reading over giflib: one frame record at a time, so memory stays at one frame
// however many frames the file holds.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "optimizer/error.h"
#include "optimizer/palette.h"

struct GifFileType;

namespace optimizer {

struct GifFrame {
  uint32_t left = 0, top = 0, width = 0, height = 0;
  std::vector<PaletteColor> palette;  // the colour table in effect (local or global), opaque
  bool local_palette = false;
  int transparent = -1;   // transparent index, -1 for none
  int disposal = 0;       // 0 unspecified, 1 keep, 2 restore background, 3 restore previous
  uint32_t delay_cs = 0;  // hundredths of a second
  bool user_input = false;
  bool has_control = false;      // a graphics control extension preceded the frame
  std::vector<uint8_t> indices;  // width * height, rows top to bottom (de-interlaced)
};

// The image descriptors of a GIF, found by walking its blocks without decoding any image data.
// The walk ends at the trailer or where the blocks stop making sense (the decoder reports that
// damage later); frames up to there count.
struct GifFrameSizes {
  uint64_t frames = 0;
  uint64_t largest = 0;                        // pixels of the largest frame
  uint32_t first_right = 0, first_bottom = 0;  // where the first frame ends (left + width, ...)
  // Each frame at the larger of the canvas and its own size: a frame may reach past the canvas
  // (it is drawn clipped), and all of it is decoded.
  uint64_t composited = 0;
};
GifFrameSizes gif_frame_sizes(std::span<const uint8_t> data, uint64_t canvas_pixels);

class GifReader {
 public:
  // Reads the header and screen descriptor; the screen is checked against the pixel limit.
  static Result<std::unique_ptr<GifReader>> open(std::span<const uint8_t> data);
  ~GifReader();

  uint32_t screen_width() const { return screen_w_; }
  uint32_t screen_height() const { return screen_h_; }
  const std::vector<PaletteColor>& global_palette() const { return global_; }
  int background_index() const { return background_; }
  // NETSCAPE2.0 loop count seen so far: -1 none (play once), 0 forever, else the count.
  int loop_count() const { return loop_count_; }

  // The next frame into `frame` (its buffers are reused). False after the last frame. A file
  // that ends at a record boundary without its trailer counts as complete.
  Result<bool> next(GifFrame& frame);

 private:
  GifReader() = default;
  struct Source {
    std::span<const uint8_t> data;
    size_t pos = 0;
  };
  static int read(GifFileType* gif, uint8_t* buf, int len);
  Error failure(const char* what) const;

  Source src_;
  GifFileType* gif_ = nullptr;
  uint32_t screen_w_ = 0, screen_h_ = 0;
  std::vector<PaletteColor> global_;
  int background_ = 0;
  int loop_count_ = -1;
  bool done_ = false;
  size_t frames_ = 0;
};

}  // namespace optimizer
