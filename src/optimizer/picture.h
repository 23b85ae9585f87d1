#pragma once
// One decoded still picture: upright pixels (the decoder has applied any orientation) and the
// metadata found beside them.

#include <array>
#include <cstdint>
#include <vector>

#include "optimizer/metadata.h"
#include "optimizer/raster.h"

namespace optimizer {

// One component of a JPEG's quantisation grid: its table (natural order) and sampling factors.
struct JpegGridComponent {
  std::array<uint16_t, 64> quant{};
  int h_samp = 1, v_samp = 1;
};

struct Picture {
  Raster raster;
  Metadata meta;
  bool cmyk_inverted = false;  // CMYK samples are Adobe-inverted (0 = full ink)
  // A JPEG source quantised with the standard (Annex K) tables, at some quality.
  bool standard_jpeg_tables = false;
  // A JPEG source's grid, when its pixels are as the file stored them (no orientation applied)
  // in a colour space the encoder writes back (gray, YCbCr, YCCK); empty otherwise.
  std::vector<JpegGridComponent> jpeg_grid;
};

}  // namespace optimizer
