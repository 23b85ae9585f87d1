/*
 * Allocates, reorients and converts rasters of one byte per channel, and tests whether one is
 * opaque or gray. make_raster checks the size and allocates a zero-filled buffer. convert_raster
 * fills such a buffer by reading each source pixel as RGBA through load_rgba and writing it in the
 * target format. orient_pixels feeds each stored row through OrientedRows into a fresh buffer, and
 * orient moves that buffer back into the Raster. release_rows hands back the pages behind leading
 * rows while the vector keeps its size.
 */
#include "optimizer/raster.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "optimizer/pixel_limit.h"

namespace optimizer {

Result<Raster> make_raster(uint32_t width, uint32_t height, PixelFormat format) {
  // Empty and over-limit images fail before any allocation. The byte count is computed in size_t,
  // so 100 x 50 Rgb asks for 15000 bytes.
  if (width == 0 || height == 0) return Error{"Image has no pixels", kDecodeFailed};
  if (exceeds_pixel_limit(width, height)) return pixel_limit_error();
  Raster r;
  r.width = width;
  r.height = height;
  r.format = format;
  try {
    r.pixels.resize(size_t{width} * height * channels_of(format));
  } catch (const std::bad_alloc&) {
    return Error{"Not enough memory for the image", kDecodeFailed};
  }
  return r;
}

void release_rows(Raster& r, uint32_t rows) {
  // The page size is read once, on the first call.
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(r.pixels.data());
  const uintptr_t end = begin + std::min<size_t>(size_t{rows} * r.stride(), r.pixels.size());
  // Only whole pages lying inside the first `rows` rows are released. begin is rounded up and end
  // down, so a page shared with a later row is kept: with 4096-byte pages, begin 0x1010 and end
  // 0x5000 give first 0x2000 and last 0x5000, three pages.
  const uintptr_t first = (begin + page - 1) / page * page, last = end / page * page;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

OrientedRows::OrientedRows(uint8_t* dest, uint32_t stored_width, uint32_t stored_height,
                           size_t pixel_bytes, int orientation)
    : dest_(dest),
      w_(stored_width),
      h_(stored_height),
      px_(pixel_bytes),
      orientation_(orientation >= 1 && orientation <= 8 ? orientation : 1) {}

void OrientedRows::put(uint32_t y, const uint8_t* row) {
  // A destination row is the stored height long when orientation_swaps_axes holds; otherwise it is
  // the stored width long.
  const size_t dw = orientation_swaps_axes(orientation_) ? h_ : w_;
  auto at = [&](size_t dx, size_t dy) { return dest_ + (dy * dw + dx) * px_; };
  switch (orientation_) {
    case 1:
      std::memcpy(at(0, y), row, w_ * px_);
      return;
    // Orientation 4 only reverses the row order, so like 1 it copies whole rows.
    case 4:
      std::memcpy(at(0, h_ - 1 - y), row, w_ * px_);
      return;
    default:
      break;
  }
  // The other orientations place pixels one by one. Under 6, stored pixel (0, 0) of a 4 x 3 image
  // lands at dx 2, dy 0.
  for (uint32_t x = 0; x < w_; ++x) {
    size_t dx = 0, dy = 0;
    switch (orientation_) {
      case 2:
        dx = w_ - 1 - x;
        dy = y;
        break;
      case 3:
        dx = w_ - 1 - x;
        dy = h_ - 1 - y;
        break;
      case 5:
        dx = y;
        dy = x;
        break;
      case 6:
        dx = h_ - 1 - y;
        dy = x;
        break;
      case 7:
        dx = h_ - 1 - y;
        dy = w_ - 1 - x;
        break;
      case 8:
        dx = y;
        dy = w_ - 1 - x;
        break;
      default:
        break;
    }
    std::memcpy(at(dx, dy), row + x * px_, px_);
  }
}

Result<std::vector<uint8_t>> orient_pixels(std::vector<uint8_t> pixels, uint32_t& width,
                                           uint32_t& height, size_t pixel_bytes, int orientation) {
  // Orientation 1 or an invalid value returns the input buffer without copying it.
  if (orientation < 2 || orientation > 8) return pixels;
  std::vector<uint8_t> out;
  try {
    out.resize(pixels.size());
  } catch (const std::bad_alloc&) {
    return Error{"Not enough memory for the image", kDecodeFailed};
  }
  OrientedRows rows(out.data(), width, height, pixel_bytes, orientation);
  const size_t stride = size_t{width} * pixel_bytes;
  for (uint32_t y = 0; y < height; ++y) rows.put(y, pixels.data() + y * stride);
  // The dimensions are swapped only after every row is written, because OrientedRows was built
  // with the stored ones.
  if (orientation_swaps_axes(orientation)) std::swap(width, height);
  return out;
}

Status orient(Raster& r, int orientation) {
  auto moved =
      orient_pixels(std::move(r.pixels), r.width, r.height, channels_of(r.format), orientation);
  if (!moved) return moved.error();
  r.pixels = std::move(*moved);
  return {};
}

namespace {

// Composites a sample with coverage `a` onto white, rounding to nearest.
inline uint8_t on_white(unsigned v, unsigned a) {
  // For example, v 0 at a 128 gives (0 + 32385 + 127) / 255 = 127, a mid-gray.
  return static_cast<uint8_t>((v * a + 255 * (255 - a) + 127) / 255);
}

// Reads one pixel of any format as RGBA.
inline void load_rgba(const uint8_t* p, PixelFormat f, bool inverted, uint8_t out[4]) {
  switch (f) {
    case PixelFormat::Gray:
      out[0] = out[1] = out[2] = p[0];
      out[3] = 255;
      return;
    case PixelFormat::GrayAlpha:
      out[0] = out[1] = out[2] = p[0];
      out[3] = p[1];
      return;
    case PixelFormat::Rgb:
      out[0] = p[0];
      out[1] = p[1];
      out[2] = p[2];
      out[3] = 255;
      return;
    case PixelFormat::Rgba:
      std::memcpy(out, p, 4);
      return;
    case PixelFormat::Cmyk: {
      // Adobe writes CMYK inverted (0 = full ink); plain CMYK has 255 = full ink.
      unsigned c = p[0], m = p[1], y = p[2], k = p[3];
      // After this step each value means "no ink", so a channel is value times k over 255. Plain
      // black (0, 0, 0, 255) becomes (255, 255, 255, 0), which gives RGB 0.
      if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      out[0] = static_cast<uint8_t>((c * k + 127) / 255);
      out[1] = static_cast<uint8_t>((m * k + 127) / 255);
      out[2] = static_cast<uint8_t>((y * k + 127) / 255);
      out[3] = 255;
      return;
    }
  }
}

inline uint8_t luma(const uint8_t rgb[3]) {
  // BT.601 weights in fixed point, as JPEG's own gray conversion.
  return static_cast<uint8_t>((rgb[0] * 19595u + rgb[1] * 38470u + rgb[2] * 7471u + 32768u) >> 16);
}

}  // namespace

Result<Raster> convert_raster(const Raster& src, PixelFormat to, bool cmyk_inverted) {
  // When the formats already match, the result is a copy of src.
  if (src.format == to) return src;
  auto made = make_raster(src.width, src.height, to);
  if (!made) return made.error();
  Raster& dst = *made;
  const unsigned sc = channels_of(src.format), dc = channels_of(to);
  const size_t n = size_t{src.width} * src.height;
  const uint8_t* s = src.pixels.data();
  uint8_t* d = dst.pixels.data();
  for (size_t i = 0; i < n; ++i, s += sc, d += dc) {
    uint8_t px[4];
    load_rgba(s, src.format, cmyk_inverted, px);
    switch (to) {
      case PixelFormat::Rgba:
        std::memcpy(d, px, 4);
        break;
      case PixelFormat::Rgb:
        // Rgb and Gray flatten onto white. GrayAlpha keeps alpha and takes luma of the unflattened
        // colour.
        for (int c = 0; c < 3; ++c) d[c] = on_white(px[c], px[3]);
        break;
      case PixelFormat::GrayAlpha:
        d[0] = luma(px);
        d[1] = px[3];
        break;
      case PixelFormat::Gray: {
        uint8_t flat[3] = {on_white(px[0], px[3]), on_white(px[1], px[3]), on_white(px[2], px[3])};
        d[0] = luma(flat);
        break;
      }
      case PixelFormat::Cmyk:
        // Only JPEG sources are CMYK; nothing converts into it.
        return Error{"Cannot convert pixels to CMYK", kEncodeFailed};
    }
  }
  return made;
}

bool is_opaque(const Raster& r) {
  if (!has_alpha(r.format)) return true;
  const unsigned c = channels_of(r.format);
  // Alpha is the last channel, so the loop visits every c-th byte starting at c - 1.
  for (size_t i = c - 1; i < r.pixels.size(); i += c)
    if (r.pixels[i] != 255) return false;
  return true;
}

bool is_gray(const Raster& r) {
  if (r.format == PixelFormat::Gray || r.format == PixelFormat::GrayAlpha) return true;
  if (r.format == PixelFormat::Cmyk) return false;
  const unsigned c = channels_of(r.format);
  // For Rgb and Rgba, only the first three bytes of each pixel are compared. Gray formats return
  // true and Cmyk returns false without scanning.
  for (size_t i = 0; i + 2 < r.pixels.size(); i += c)
    if (r.pixels[i] != r.pixels[i + 1] || r.pixels[i] != r.pixels[i + 2]) return false;
  return true;
}

}  // namespace optimizer
