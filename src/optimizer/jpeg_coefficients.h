#pragma once
// The quantised DCT coefficients of a JPEG frame, computed here rather than by libjpeg, so that
// they can be chosen by rate-distortion optimisation instead of rounding. Everything libjpeg's
// compressor does before its entropy coder happens here: RGB to YCbCr (CMYK to YCCK), chroma
// downsampling, edge replication to whole MCUs, the level shift, the forward DCT in the
// standard's scaling and the quantisation. libjpeg then only codes the result
// (jpeg_write_coefficients). No libjpeg call is made here, so this code may allocate freely.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "optimizer/raster.h"

namespace optimizer {

constexpr uint32_t div_round_up(uint32_t a, uint32_t b) { return (a + b - 1) / b; }
constexpr uint32_t round_up(uint32_t a, uint32_t b) { return div_round_up(a, b) * b; }

// The zigzag scan: kZigzag[k] is the natural-order index of the k-th coefficient coded.
extern const std::array<uint8_t, 64> kZigzag;

struct JpegComponent {
  int h_samp = 1, v_samp = 1;        // sampling factors, as in the frame header
  int dc_table = 0, ac_table = 0;    // Huffman table slots
  std::array<uint16_t, 64> quant{};  // the table the file carries, natural order
  // Rate-distortion optimised quantisation; false rounds each coefficient to the nearest step,
  // as libjpeg does.
  bool trellis = true;
  // Set by lay_out(): the blocks that hold image data (libjpeg codes blocks past these, which
  // only pad an MCU, as copies of their neighbour's DC).
  uint32_t width_in_blocks = 0, height_in_blocks = 0;
  // One pointer per block row (height_in_blocks of them), each to width_in_blocks blocks of 64
  // coefficients in natural order, quantised. The owner of the rows is the caller.
  std::vector<int16_t*> rows;
};

struct JpegFrame {
  uint32_t width = 0, height = 0;
  std::vector<JpegComponent> components;  // 1 (gray), 3 (YCbCr) or 4 (YCCK)
  // Set by lay_out():
  int max_h = 1, max_v = 1;
  uint32_t mcus_per_row = 0, mcu_rows = 0;
};

// Fills in the block geometry from the image size and the sampling factors, as libjpeg computes
// it for the frame header.
void lay_out(JpegFrame& frame);

// Computes every block of every component and writes it through the rows of `frame`.
// REQUIRES: lay_out(frame) done and rows set; raster Gray with 1 component, Rgb with 3, or Cmyk
// with 4; its size is frame's.
// `cmyk_inverted` (Cmyk only): the samples are Adobe-inverted (0 = full ink).
// `done_with_rows`, when set, is called on the last pass over the raster with the number of its
// top rows that will not be read again (growing, up to its height).
void quantize_frame(const Raster& raster, JpegFrame& frame, bool cmyk_inverted,
                    const std::function<void(uint32_t)>& done_with_rows = {});

}  // namespace optimizer
