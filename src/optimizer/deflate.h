#pragma once
// zlib streams and CRC-32 through libdeflate.

#include <cstdint>
#include <span>
#include <vector>

#include "optimizer/error.h"

namespace optimizer {

// A zlib stream of `data` at libdeflate `level` (0..12; 12 is the slowest and smallest).
Result<std::vector<uint8_t>> zlib_compress(std::span<const uint8_t> data, int level);

uint32_t crc32(std::span<const uint8_t> data, uint32_t crc = 0);

}  // namespace optimizer
