#pragma once
// One decoded still picture: upright pixels (the decoder has applied any orientation) and the
// metadata found beside them.

#include "optimizer/metadata.h"
#include "optimizer/raster.h"

namespace optimizer {

struct Picture {
  Raster raster;
  Metadata meta;
  bool cmyk_inverted = false;  // CMYK samples are Adobe-inverted (0 = full ink)
  // A JPEG source quantised with the standard (Annex K) tables, at some quality.
  bool standard_jpeg_tables = false;
};

}  // namespace optimizer
