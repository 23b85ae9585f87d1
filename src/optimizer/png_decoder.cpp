/*
 * Decodes PNG through libspng into upright RGBA. decode_png_exact reads the header, refuses images
 * past the pixel limit or with too little IDAT data for their size, and decodes to RGBA8 or
 * RGBA16. It then collects the ICC profile, the sRGB/gAMA/cHRM values and EXIF, and turns the
 * pixels by the EXIF orientation. decode_png wraps that result in a Picture, rounding 16-bit
 * samples to 8. png_is_animated walks the raw chunks itself without decoding.
 */
#include "optimizer/png_decoder.h"

#include <spng.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "handles/free_with.h"
#include "optimizer/pixel_limit.h"

namespace optimizer {

namespace {

using SpngCtx = std::unique_ptr<spng_ctx, handles::FreeWith<spng_ctx_free>>;

// Prefixes libspng's own message text and reports it as kDecodeFailed.
Error spng_error(int err) {
  return Error{std::string("Failed to decode PNG: ") + spng_strerror(err), kDecodeFailed};
}

// Walks the chunks after the 8-byte signature; each takes 12 bytes (length, type, CRC) plus its
// big-endian length. It sums the lengths the IDAT chunks claim, stopping at IEND or when fewer
// than 8 bytes remain.
uint64_t total_idat(std::span<const uint8_t> d) {
  uint64_t total = 0;
  for (size_t at = 8; at + 8 <= d.size();) {
    const uint64_t len = uint64_t{d[at]} << 24 | d[at + 1] << 16 | d[at + 2] << 8 | d[at + 3];
    if (std::memcmp(&d[at + 4], "IDAT", 4) == 0) total += len;
    if (std::memcmp(&d[at + 4], "IEND", 4) == 0) break;
    at += 12 + len;
  }
  return total;
}

// Same walk as total_idat, but true only when `type` appears before the first IDAT; reaching IDAT
// or the end of the data gives false.
bool has_chunk_before_idat(std::span<const uint8_t> d, const char* type) {
  for (size_t at = 8; at + 8 <= d.size();) {
    const uint64_t len = uint64_t{d[at]} << 24 | d[at + 1] << 16 | d[at + 2] << 8 | d[at + 3];
    if (std::memcmp(&d[at + 4], type, 4) == 0) return true;
    if (std::memcmp(&d[at + 4], "IDAT", 4) == 0) return false;
    at += 12 + len;
  }
  return false;
}

// Size of the filtered scanlines deflate must produce: one filter byte plus the packed samples per
// row, with kChannels indexed by colour type (0 gray, 2 RGB, 3 palette, 4 gray+alpha, 6 RGBA).
// Example: 1000x1000 RGBA8 gives 1000 x (1 + 4000) = 4,001,000, so the truncation check refuses
// IDAT totals of 3875 bytes or fewer.
uint64_t raw_size(const spng_ihdr& h) {
  static constexpr unsigned kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const unsigned ch = h.color_type < 7 ? kChannels[h.color_type] : 4;
  return uint64_t{h.height} * (1 + (uint64_t{h.width} * ch * h.bit_depth + 7) / 8);
}

}  // namespace

// Needs more bytes than the signature before any chunk is read.
bool png_is_animated(std::span<const uint8_t> data) {
  return data.size() > 8 && has_chunk_before_idat(data, "acTL");
}

Result<ExactPng> decode_png_exact(std::span<const uint8_t> data) {
  SpngCtx ctx(spng_ctx_new(0));
  if (!ctx) return Error{"Failed to decode PNG: out of memory", kDecodeFailed};
  // Ancillary chunks are held in memory; a file may claim gigabytes for one.
  spng_set_chunk_limits(ctx.get(), size_t{64} << 20, size_t{128} << 20);
  if (int e = spng_set_png_buffer(ctx.get(), data.data(), data.size())) return spng_error(e);

  spng_ihdr ihdr{};
  if (int e = spng_get_ihdr(ctx.get(), &ihdr)) return spng_error(e);
  // Checked from IHDR alone, before any pixel buffer exists.
  if (exceeds_pixel_limit(ihdr.width, ihdr.height)) return pixel_limit_error();

  // Deflate cannot expand data more than 1032 times: a file too short for its pixels is
  // truncated, and is refused before the pixel buffer is allocated.
  if (total_idat(data) * 1032 + 1024 < raw_size(ihdr))
    return Error{"Failed to decode PNG: the image data is truncated", kDecodeFailed};

  ExactPng out;
  out.width = ihdr.width;
  out.height = ihdr.height;
  out.sixteen = ihdr.bit_depth == 16;
  // Palette, gray and low-depth files all expand to RGBA8; only 16-bit depth keeps 16-bit samples,
  // which libspng gives in host order.
  const int fmt = out.sixteen ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
  size_t size = 0;
  if (int e = spng_decoded_image_size(ctx.get(), fmt, &size)) return spng_error(e);
  // An allocation failure becomes a decode error instead of escaping as an exception.
  try {
    out.rgba.resize(size);
  } catch (const std::bad_alloc&) {
    return Error{"Failed to decode PNG: not enough memory", kDecodeFailed};
  }
  // SPNG_DECODE_TRNS turns a tRNS colour key or palette alpha into the alpha channel.
  if (int e = spng_decode_image(ctx.get(), out.rgba.data(), size, fmt, SPNG_DECODE_TRNS))
    return spng_error(e);

  // The colour chunks are read after decoding and stored as their integer chunk values, so an
  // encoder can write them back unchanged.
  spng_iccp iccp{};
  if (spng_get_iccp(ctx.get(), &iccp) == 0 && iccp.profile)
    out.meta.icc.assign(iccp.profile, iccp.profile + iccp.profile_len);
  uint8_t intent = 0;
  if (spng_get_srgb(ctx.get(), &intent) == 0) out.color.srgb_intent = intent;
  uint32_t gama = 0;
  if (spng_get_gama_int(ctx.get(), &gama) == 0) out.color.gamma = gama;
  spng_chrm_int chrm{};
  if (spng_get_chrm_int(ctx.get(), &chrm) == 0)
    out.color.chrm =
        std::array<uint32_t, 8>{chrm.white_point_x, chrm.white_point_y, chrm.red_x,  chrm.red_y,
                                chrm.green_x,       chrm.green_y,       chrm.blue_x, chrm.blue_y};
  spng_exif exif{};
  if (spng_get_exif(ctx.get(), &exif) == 0 && exif.data) {
    out.meta.exif = strip_exif_prefix({reinterpret_cast<const uint8_t*>(exif.data), exif.length});
    out.meta.orientation = exif_orientation(out.meta.exif);
  }

  // Four bytes per pixel for RGBA8, eight for RGBA16.
  auto oriented = orient_pixels(std::move(out.rgba), out.width, out.height, out.sixteen ? 8 : 4,
                                out.meta.orientation);
  if (!oriented) return oriented.error();
  out.rgba = std::move(*oriented);
  return out;
}

Result<Picture> decode_png(std::span<const uint8_t> data) {
  auto exact = decode_png_exact(data);
  if (!exact) return exact.error();
  Picture pic;
  pic.meta = std::move(exact->meta);
  pic.raster.width = exact->width;
  pic.raster.height = exact->height;
  pic.raster.format = PixelFormat::Rgba;
  // An 8-bit image moves its buffer over without conversion.
  if (!exact->sixteen) {
    pic.raster.pixels = std::move(exact->rgba);
    return pic;
  }
  const size_t samples = exact->rgba.size() / 2;
  std::vector<uint8_t> eight(samples);
  for (size_t i = 0; i < samples; ++i) {
    uint16_t v;
    std::memcpy(&v, exact->rgba.data() + 2 * i, 2);
    // Rounds to nearest: 65535 gives 255, 0 gives 0, and 32768 gives (8355840 + 32767) / 65535 =
    // 128.
    eight[i] = static_cast<uint8_t>((v * 255u + 32767u) / 65535u);
  }
  // The 16-bit buffer is released before returning, but until then both buffers are held together.
  exact->rgba.clear();
  exact->rgba.shrink_to_fit();
  pic.raster.pixels = std::move(eight);
  return pic;
}

}  // namespace optimizer
