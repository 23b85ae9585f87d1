/*
 * Builds test inputs by calling the codec libraries directly (the optimiser's own JPEG encoder,
 * libspng, libwebp, libtiff, giflib), makes deterministic synthetic pictures, and compares rasters
 * pixel by pixel. The TIFF and GIF writers go through a file in a temporary folder, because those
 * libraries are called here with a path, and the file is read back as bytes after it is closed.
 * Both comparisons convert each raster to RGBA first, so rasters of different formats are compared
 * through their RGBA forms. make_jpeg, make_png and decode_file report failure by throwing
 * std::runtime_error.
 */
#include "optimizer_support.h"

#include <gif_lib.h>
#include <spng.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "handles/free_with.h"
#include "optimizer/jpeg_codec.h"

namespace optimizer::testing {

Bytes read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Opened in binary mode so bytes come back without newline translation; the whole file becomes
  // one vector.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::filesystem::path& p, std::span<const uint8_t> data) {
  // trunc replaces any earlier content, so a shorter write leaves no old tail behind.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(OPTIMIZER_FIXTURES) / name;
}

Raster photo(uint32_t w, uint32_t h, uint32_t seed) {
  Raster r;
  r.width = w, r.height = h, r.format = PixelFormat::Rgb;
  r.pixels.resize(size_t{w} * h * 3);
  // Seeding spreads nearby seeds apart, and the +1 keeps seed 0 from starting at zero.
  uint32_t noise = seed * 2654435761u + 1;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // One linear congruential step per pixel in row-major order, so the picture depends only on
      // the seed and the size.
      noise = noise * 1664525u + 1013904223u;
      const double fx = x / static_cast<double>(w), fy = y / static_cast<double>(h);
      // Top 8 bits modulo 13, minus 6, gives grain in -6..6; for example (noise >> 24) = 200 gives
      // 200 % 13 = 5, so grain -1.
      const int grain = static_cast<int>((noise >> 24) % 13) - 6;
      // Low-frequency waves give each channel a smooth base around 128, shifted per seed; the
      // grain adds the fine texture.
      const double base[3] = {128 + 90 * std::sin(6.0 * fx + seed) * std::cos(3.0 * fy),
                              128 + 80 * std::sin(4.0 * fy + 2.0 * fx + seed),
                              128 + 70 * std::cos(5.0 * (fx - fy) + seed)};
      uint8_t* p = &r.pixels[(size_t{y} * w + x) * 3];
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<uint8_t>(std::clamp(base[c] + grain, 0.0, 255.0));
    }
  return r;
}

Raster quadrants(uint32_t w, uint32_t h, PixelFormat f) {
  static constexpr uint8_t kColors[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  Raster r;
  r.width = w, r.height = h, r.format = PixelFormat::Rgb;
  r.pixels.resize(size_t{w} * h * 3);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      std::memcpy(&r.pixels[(size_t{y} * w + x) * 3], kColors[(y >= h / 2) * 2 + (x >= w / 2)], 3);
  if (f == PixelFormat::Rgb) return r;
  // Other formats are derived from the RGB picture, and the conversion is assumed to succeed.
  return *convert_raster(r, f);
}

Raster photo_rgba(uint32_t w, uint32_t h, uint32_t seed) {
  Raster rgb = photo(w, h, seed);
  Raster r = *convert_raster(rgb, PixelFormat::Rgba);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      r.pixels[(size_t{y} * w + x) * 4 + 3] = static_cast<uint8_t>(x * 255 / (w - 1));
  return r;
}

Bytes exif_with_orientation(int orientation, bool big_endian, exif_block::Type type) {
  return exif_block::with_orientation(orientation, big_endian, type);
}

Bytes make_jpeg(const Raster& r, int quality, std::span<const uint8_t> exif,
                std::span<const uint8_t> icc, bool standard_tables) {
  JpegEncodeOptions o;
  o.standard_tables = standard_tables;
  o.quality = static_cast<uint32_t>(quality);
  o.progressive = false;
  o.exif = exif;
  o.icc = icc;
  auto bytes = encode_jpeg(r, o);
  if (!bytes) throw std::runtime_error(bytes.error().text());
  return *bytes;
}

Bytes make_png(uint32_t w, uint32_t h, uint8_t color_type, uint8_t bit_depth,
               std::span<const uint8_t> samples, std::span<const uint8_t> palette_rgb,
               std::span<const uint8_t> trns, const std::string& text,
               std::span<const uint8_t> exif) {
  std::unique_ptr<spng_ctx, handles::FreeWith<spng_ctx_free>> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  // Width, height, bit depth, colour type, then compression, filter and interlace methods all 0
  // (no interlacing).
  spng_ihdr ihdr{w, h, bit_depth, color_type, 0, 0, 0};
  spng_set_ihdr(ctx.get(), &ihdr);
  if (!palette_rgb.empty()) {
    spng_plte plte{};
    // Three bytes per palette entry; every entry gets alpha 255, so transparency comes only from
    // tRNS.
    plte.n_entries = static_cast<uint32_t>(palette_rgb.size() / 3);
    for (uint32_t i = 0; i < plte.n_entries; ++i)
      plte.entries[i] = {palette_rgb[3 * i], palette_rgb[3 * i + 1], palette_rgb[3 * i + 2], 255};
    spng_set_plte(ctx.get(), &plte);
  }
  if (!trns.empty()) {
    spng_trns t{};
    // tRNS layout depends on colour type: one alpha byte per palette entry for type 3, one
    // big-endian 16-bit gray for type 0, otherwise three big-endian 16-bit RGB values; for example
    // trns {0, 200} with type 0 gives gray 200.
    if (color_type == 3) {
      t.n_type3_entries = static_cast<uint32_t>(trns.size());
      std::memcpy(t.type3_alpha, trns.data(), trns.size());
    } else if (color_type == 0) {
      t.gray = static_cast<uint16_t>(trns[0] << 8 | trns[1]);
    } else {
      t.red = static_cast<uint16_t>(trns[0] << 8 | trns[1]);
      t.green = static_cast<uint16_t>(trns[2] << 8 | trns[3]);
      t.blue = static_cast<uint16_t>(trns[4] << 8 | trns[5]);
    }
    spng_set_trns(ctx.get(), &t);
  }
  // Local copies supply the non-const pointers the spng structures take and stay alive until the
  // encode below.
  std::string text_copy = text;
  if (!text.empty()) {
    spng_text t{};
    std::strcpy(t.keyword, "Comment");
    t.type = SPNG_TEXT;
    t.length = text_copy.size();
    t.text = text_copy.data();
    spng_set_text(ctx.get(), &t, 1);
  }
  Bytes exif_copy(exif.begin(), exif.end());
  if (!exif.empty()) {
    spng_exif e{exif_copy.size(), reinterpret_cast<char*>(exif_copy.data())};
    spng_set_exif(ctx.get(), &e);
  }
  // SPNG_FMT_RAW takes the samples already packed per IHDR, and FINALIZE completes the stream so
  // the buffer can be fetched.
  if (int e = spng_encode_image(ctx.get(), samples.data(), samples.size(), SPNG_FMT_RAW,
                                SPNG_ENCODE_FINALIZE))
    throw std::runtime_error(std::string("spng: ") + spng_strerror(e));
  size_t len = 0;
  int err = 0;
  void* buf = spng_get_png_buffer(ctx.get(), &len, &err);
  Bytes out(static_cast<uint8_t*>(buf), static_cast<uint8_t*>(buf) + len);
  // The buffer comes from libspng for the caller to free, so it is released after copying.
  std::free(buf);
  return out;
}

Bytes make_png(const Raster& r) {
  // Maps the format's numeric value 0–3 to PNG colour types 0 (gray), 4 (gray with alpha), 2 (RGB)
  // and 6 (RGBA).
  static constexpr uint8_t kType[] = {0, 4, 2, 6};
  return make_png(r.width, r.height, kType[static_cast<int>(r.format)], 8, r.pixels);
}

Bytes make_webp(const Raster& r, int quality, bool lossless) {
  uint8_t* out = nullptr;
  size_t n = 0;
  const int stride = static_cast<int>(r.stride());
  const bool rgba = r.format == PixelFormat::Rgba;
  // RGBA rasters use the RGBA entry points; any other format is passed as three-byte RGB with the
  // raster's stride.
  if (lossless)
    n = rgba ? WebPEncodeLosslessRGBA(r.pixels.data(), r.width, r.height, stride, &out)
             : WebPEncodeLosslessRGB(r.pixels.data(), r.width, r.height, stride, &out);
  else
    n = rgba ? WebPEncodeRGBA(r.pixels.data(), r.width, r.height, stride, quality, &out)
             : WebPEncodeRGB(r.pixels.data(), r.width, r.height, stride, quality, &out);
  Bytes b(out, out + n);
  // The output was allocated by libwebp, so it is freed with WebPFree once copied.
  WebPFree(out);
  return b;
}

Bytes make_webp_animation(const std::vector<AnimFrame>& frames, int loop_count) {
  WebPAnimEncoderOptions eo;
  WebPAnimEncoderOptionsInit(&eo);
  // In WebP a loop count of 0 means loop forever.
  eo.anim_params.loop_count = loop_count;
  // The first frame sets the canvas, so frames must be non-empty and all of that size.
  const int w = static_cast<int>(frames[0].rgba.width), h = static_cast<int>(frames[0].rgba.height);
  WebPAnimEncoder* enc = WebPAnimEncoderNew(w, h, &eo);
  WebPConfig config;
  WebPConfigInit(&config);
  // Lossless frames decode to exactly the given pixels.
  config.lossless = 1;
  int ts = 0;
  for (const auto& f : frames) {
    WebPPicture pic;
    WebPPictureInit(&pic);
    pic.use_argb = 1;
    pic.width = w, pic.height = h;
    WebPPictureImportRGBA(&pic, f.rgba.pixels.data(), w * 4);
    WebPAnimEncoderAdd(enc, &pic, ts, &config);
    WebPPictureFree(&pic);
    // Timestamps are each frame's start; durations 100 and 50 give frames at 0 and 100 and the
    // closing call at 150.
    ts += f.duration_ms;
  }
  // A null frame at the final timestamp ends the animation and fixes the last frame's duration.
  WebPAnimEncoderAdd(enc, nullptr, ts, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(enc, &data);
  Bytes b(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(enc);
  return b;
}

Bytes make_tiff(const Raster& r, int orientation, uint16_t bits, std::span<const uint8_t> s16,
                bool two_pages) {
  TempDir dir;
  const auto path = dir / "in.tif";
  TIFF* t = TIFFOpen(path.c_str(), "w");
  const uint16_t spp = static_cast<uint16_t>(channels_of(r.format));
  // With two_pages the same picture is written as two directories.
  for (int page = 0; page < (two_pages ? 2 : 1); ++page) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, r.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, r.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    // Three or more samples are tagged RGB, fewer as min-is-black gray.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ORIENTATION, static_cast<uint16_t>(orientation));
    // Alpha is declared as an unassociated extra sample, so colour samples are not premultiplied.
    if (has_alpha(r.format)) {
      uint16_t extra = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // Bytes per row; width 5, three samples, 16 bits gives 5 * 3 * 16 / 8 = 30.
    const size_t row = size_t{r.width} * spp * bits / 8;
    for (uint32_t y = 0; y < r.height; ++y) {
      // 16-bit rows are taken from `s16` byte for byte, 8-bit rows from the raster.
      const uint8_t* from = (bits == 16 ? s16.data() : r.pixels.data()) + y * row;
      // Copied per row because TIFFWriteScanline takes a non-const buffer.
      Bytes line(from, from + row);
      TIFFWriteScanline(t, line.data(), y, 0);
    }
    TIFFWriteDirectory(t);
  }
  TIFFClose(t);
  return read_bytes(path);
}

Bytes make_gif(const GifSpec& spec) {
  TempDir dir;
  const auto path = dir / "in.gif";
  int err = 0;
  GifFileType* g = EGifOpenFileName(path.c_str(), false, &err);
  std::vector<GifColorType> colors;
  for (auto c : spec.palette) colors.push_back({c[0], c[1], c[2]});
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
  // GIF89a is needed for the graphics-control and application extensions written below.
  EGifSetGifVersion(g, true);
  EGifPutScreenDesc(g, static_cast<int>(spec.w), static_cast<int>(spec.h), 8, 0, map);
  if (spec.loop >= 0) {
    // NETSCAPE sub-block: id 1 then the count little-endian; loop 300 gives {1, 44, 1}.
    uint8_t loop[3] = {1, uint8_t(spec.loop & 0xFF), uint8_t(spec.loop >> 8)};
    EGifPutExtensionLeader(g, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(g, 11, "NETSCAPE2.0");
    EGifPutExtensionBlock(g, 3, loop);
    EGifPutExtensionTrailer(g);
  }
  for (const auto& f : spec.frames) {
    // Disposal mode, no user input, delay in hundredths of a second, transparent index (-1 for
    // none).
    GraphicsControlBlock gcb{f.disposal, false, f.delay_cs, f.transparent};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    // Every frame covers the full canvas at 0,0, not interlaced, with no local colour map.
    EGifPutImageDesc(g, 0, 0, static_cast<int>(spec.w), static_cast<int>(spec.h), false, nullptr);
    Bytes idx = f.indices;
    for (uint32_t y = 0; y < spec.h; ++y) EGifPutLine(g, idx.data() + y * spec.w, spec.w);
  }
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return read_bytes(path);
}

namespace {
Raster as_rgba(const Raster& r) {
  return r.format == PixelFormat::Rgba ? r : *convert_raster(r, PixelFormat::Rgba);
}
}  // namespace

int max_abs_diff(const Raster& a, const Raster& b) {
  const Raster x = as_rgba(a), y = as_rgba(b);
  // A size mismatch returns 1000, beyond any 0–255 channel difference, so tolerance checks fail.
  if (x.width != y.width || x.height != y.height) return 1000;
  int m = 0;
  for (size_t i = 0; i < x.pixels.size(); ++i) m = std::max(m, std::abs(x.pixels[i] - y.pixels[i]));
  return m;
}

double mean_abs_diff(const Raster& a, const Raster& b) {
  const Raster x = as_rgba(a), y = as_rgba(b);
  if (x.width != y.width || x.height != y.height) return 1000;
  double sum = 0;
  for (size_t i = 0; i < x.pixels.size(); ++i) sum += std::abs(x.pixels[i] - y.pixels[i]);
  // Averaged over every channel byte, alpha included.
  return sum / static_cast<double>(x.pixels.size());
}

}  // namespace optimizer::testing

#include "optimizer/format.h"
#include "optimizer/gif_codec.h"
#include "optimizer/png_decoder.h"
#include "optimizer/tiff_codec.h"
#include "optimizer/webp_codec.h"

namespace optimizer::testing {

Picture decode_file(const std::filesystem::path& p) {
  const Bytes data = read_bytes(p);
  auto f = detect_format(data);
  if (!f) throw std::runtime_error("not an image: " + p.string());
  // Starts as an error so a format value missing from the switch still throws below.
  Result<Picture> pic = Error{};
  switch (*f) {
    case OptimizerFormat::Jpeg:
      // keep_cmyk off, so a CMYK JPEG comes back converted.
      pic = decode_jpeg(data, false);
      break;
    case OptimizerFormat::Png:
      pic = decode_png(data);
      break;
    case OptimizerFormat::Gif:
      pic = decode_gif(data);
      break;
    case OptimizerFormat::WebP:
      pic = decode_webp(data);
      break;
    case OptimizerFormat::Tiff:
      pic = decode_tiff(data);
      break;
  }
  if (!pic) throw std::runtime_error(pic.error().text());
  return std::move(*pic);
}

int detected(const std::filesystem::path& p) {
  auto f = detect_format(read_bytes(p));
  return f ? static_cast<int>(*f) : -1;
}

OptimizerParams at_quality(uint32_t q) {
  OptimizerParams p;
  p.jpeg_quality = q;
  // PNG quality is capped at 100 and becomes lossless from 100; q = 120 gives PNG 100 lossless
  // with JPEG, GIF and WebP at 120.
  p.png_quality = std::min(q, 100u);
  p.png_lossless = q >= 100;
  p.gif_quality = q;
  p.webp_quality = q;
  return p;
}

uintmax_t size_of(const std::filesystem::path& p) { return std::filesystem::file_size(p); }

Rgb corner(const Raster& r, bool right, bool bottom) {
  Raster rgb = r.format == PixelFormat::Rgb ? r : *convert_raster(r, PixelFormat::Rgb);
  // Samples two pixels in from each edge, so the picture needs at least 3 pixels in each
  // direction.
  const uint32_t x = right ? r.width - 3 : 2, y = bottom ? r.height - 3 : 2;
  const uint8_t* p = rgb.row(y) + x * 3;
  return {p[0], p[1], p[2]};
}

bool near(Rgb a, Rgb b, int tolerance) {
  // A difference equal to `tolerance` still counts as near.
  for (int c = 0; c < 3; ++c)
    if (std::abs(a[c] - b[c]) > tolerance) return false;
  return true;
}

}  // namespace optimizer::testing
