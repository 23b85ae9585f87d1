/*
 * Compresses a buffer into one zlib stream and checksums bytes, both through libdeflate; each
 * compress call makes and frees its own compressor.
 */
#include "optimizer/deflate.h"

#include <libdeflate.h>

#include <memory>
#include <new>

#include "handles/free_with.h"

namespace optimizer {

namespace {
using Compressor =
    std::unique_ptr<libdeflate_compressor, handles::FreeWith<libdeflate_free_compressor>>;
}  // namespace

Result<std::vector<uint8_t>> zlib_compress(std::span<const uint8_t> data, int level) {
  // Levels outside 0..12 are clamped, so -3 asks for level 0 and 20 for level 12.
  Compressor c(libdeflate_alloc_compressor(level < 0 ? 0 : level > 12 ? 12 : level));
  if (!c) return Error{"Failed to start the deflate compressor", kEncodeFailed};
  std::vector<uint8_t> out;
  try {
    // Sized to libdeflate's worst case for this input, so the single call below has room; a failed
    // allocation becomes an error.
    out.resize(libdeflate_zlib_compress_bound(c.get(), data.size()));
  } catch (const std::bad_alloc&) {
    return Error{"Not enough memory to compress the image", kEncodeFailed};
  }
  const size_t n =
      libdeflate_zlib_compress(c.get(), data.data(), data.size(), out.data(), out.size());
  if (n == 0) return Error{"Deflate output did not fit its bound", kEncodeFailed};
  out.resize(n);
  return out;
}

uint32_t crc32(std::span<const uint8_t> data, uint32_t crc) {
  return libdeflate_crc32(crc, data.data(), data.size());
}

}  // namespace optimizer
