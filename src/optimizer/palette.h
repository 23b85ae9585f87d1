#pragma once
// One colour table entry, as the PNG and GIF coders and the quantiser share it.

#include <cstdint>

namespace optimizer {

struct PaletteColor {
  uint8_t r, g, b, a;
};

}  // namespace optimizer
