#include "optimizer/tiff_codec.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "handles/free_with.h"
#include "optimizer/pixel_limit.h"

namespace optimizer {

namespace {

// The memory file behind a TIFF handle: reads from `in`, or writes into `out`.
struct MemFile {
  std::span<const uint8_t> in;
  std::vector<uint8_t>* out = nullptr;
  uint64_t pos = 0;
  char error[256] = {};
};

tmsize_t mem_read(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<MemFile*>(h);
  const size_t size = f->out ? f->out->size() : f->in.size();
  const uint8_t* base = f->out ? f->out->data() : f->in.data();
  if (n < 0 || f->pos >= size) return 0;
  const size_t take = std::min<size_t>(static_cast<size_t>(n), size - f->pos);
  std::memcpy(buf, base + f->pos, take);
  f->pos += take;
  return static_cast<tmsize_t>(take);
}

tmsize_t mem_write(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<MemFile*>(h);
  if (!f->out || n < 0) return -1;
  try {
    const size_t end = f->pos + static_cast<size_t>(n);
    if (end > f->out->size()) f->out->resize(end);
    std::memcpy(f->out->data() + f->pos, buf, static_cast<size_t>(n));
    f->pos = end;
  } catch (const std::bad_alloc&) {  // never let an exception into libtiff
    return -1;
  }
  return n;
}

toff_t mem_seek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemFile*>(h);
  const uint64_t size = f->out ? f->out->size() : f->in.size();
  uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : size;
  f->pos = base + off;
  return f->pos;
}

int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) {
  auto* f = static_cast<MemFile*>(h);
  return f->out ? f->out->size() : f->in.size();
}
int mem_map(thandle_t h, void** base, toff_t* size) {
  auto* f = static_cast<MemFile*>(h);
  if (f->out) return 0;
  *base = const_cast<uint8_t*>(f->in.data());
  *size = f->in.size();
  return 1;
}
void mem_unmap(thandle_t, void*, toff_t) {}

int on_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* f = static_cast<MemFile*>(user);
  if (f->error[0] == '\0') {
    char text[200];
    std::vsnprintf(text, sizeof text, fmt, ap);
    std::snprintf(f->error, sizeof f->error, "%s%s%s", module ? module : "", module ? ": " : "",
                  text);
  }
  return 1;  // handled: nothing reaches standard error
}
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

using TiffHandle = std::unique_ptr<TIFF, handles::FreeWith<TIFFClose>>;
using OpenOptions = std::unique_ptr<TIFFOpenOptions, handles::FreeWith<TIFFOpenOptionsFree>>;

TiffHandle open_tiff(MemFile& f, const char* mode) {
  OpenOptions opts(TIFFOpenOptionsAlloc());
  if (!opts) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), on_error, &f);
  TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), on_warning, &f);
  // No single allocation may exceed what the largest accepted page needs (16-bit RGBA).
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), static_cast<tmsize_t>(kMaxPixels * 8));
  return TiffHandle(TIFFClientOpenExt("memory", mode, &f, mem_read, mem_write, mem_seek, mem_close,
                                      mem_size, mem_map, mem_unmap, opts.get()));
}

Error decode_error(const MemFile& f, const char* what) {
  std::string text = std::string("Failed to decode TIFF: ") + what;
  if (f.error[0]) text += std::string(": ") + f.error;
  return Error{text, kDecodeFailed};
}
Error encode_error(const MemFile& f, const char* what) {
  std::string text = std::string("Failed to encode TIFF: ") + what;
  if (f.error[0]) text += std::string(": ") + f.error;
  return Error{text, kEncodeFailed};
}

uint16_t compression_tag(TiffCompression c) {
  switch (c) {
    case TiffCompression::Deflate:
      return COMPRESSION_ADOBE_DEFLATE;
    case TiffCompression::Lzw:
      return COMPRESSION_LZW;
    case TiffCompression::PackBits:
      return COMPRESSION_PACKBITS;
    case TiffCompression::None:
      return COMPRESSION_NONE;
  }
  return COMPRESSION_ADOBE_DEFLATE;
}

// The sample layout of one page to write.
struct PageSpec {
  uint32_t width = 0, height = 0;
  uint16_t bits = 8, samples = 3, photometric = PHOTOMETRIC_RGB;
  uint16_t sample_format = SAMPLEFORMAT_UINT;
  std::vector<uint16_t> extra;             // EXTRASAMPLES
  std::vector<uint16_t> red, green, blue;  // COLORMAP
  uint16_t inkset = 0;
  std::span<const uint8_t> icc;
  bool has_resolution = false;
  float xres = 0, yres = 0;
  uint16_t res_unit = RESUNIT_INCH;
  bool has_page = false;
  uint16_t page = 0, pages = 0;
  uint32_t subfile = 0;
};

Status write_page(TIFF* out, MemFile& mf, const PageSpec& p, const uint8_t* pixels,
                  const TiffEncodeOptions& o) {
  const size_t row_bytes = (size_t{p.width} * p.samples * p.bits + 7) / 8;
  // Big strips: each strip restarts the compressor, and libtiff's default (8 KiB) costs a few
  // percent of the file.
  const uint32_t rows = static_cast<uint32_t>(
      std::clamp<size_t>((size_t{1} << 19) / std::max<size_t>(row_bytes, 1), 1, p.height));
  const uint16_t comp = compression_tag(o.compression);
  bool ok = TIFFSetField(out, TIFFTAG_IMAGEWIDTH, p.width) &&
            TIFFSetField(out, TIFFTAG_IMAGELENGTH, p.height) &&
            TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, p.bits) &&
            TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, p.samples) &&
            TIFFSetField(out, TIFFTAG_PHOTOMETRIC, p.photometric) &&
            TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(out, TIFFTAG_SAMPLEFORMAT, p.sample_format) &&
            TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rows) &&
            TIFFSetField(out, TIFFTAG_COMPRESSION, comp);
  if (ok && p.subfile) ok = TIFFSetField(out, TIFFTAG_SUBFILETYPE, p.subfile);
  if (ok && !p.extra.empty())
    ok = TIFFSetField(out, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(p.extra.size()),
                      p.extra.data());
  if (ok && !p.red.empty())
    ok = TIFFSetField(out, TIFFTAG_COLORMAP, p.red.data(), p.green.data(), p.blue.data());
  if (ok && p.inkset) ok = TIFFSetField(out, TIFFTAG_INKSET, p.inkset);
  if (ok && o.keep_icc && !p.icc.empty())
    ok = TIFFSetField(out, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(p.icc.size()), p.icc.data());
  if (ok && p.has_resolution)
    ok = TIFFSetField(out, TIFFTAG_XRESOLUTION, p.xres) &&
         TIFFSetField(out, TIFFTAG_YRESOLUTION, p.yres) &&
         TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, p.res_unit);
  if (ok && p.has_page) ok = TIFFSetField(out, TIFFTAG_PAGENUMBER, p.page, p.pages);
  if (ok && (comp == COMPRESSION_ADOBE_DEFLATE || comp == COMPRESSION_LZW)) {
    // Differencing neighbours helps photographs and gradients; it needs whole-byte samples.
    uint16_t predictor = PREDICTOR_NONE;
    if (p.sample_format == SAMPLEFORMAT_IEEEFP && (p.bits == 16 || p.bits == 32 || p.bits == 64))
      predictor = PREDICTOR_FLOATINGPOINT;
    else if (p.sample_format != SAMPLEFORMAT_IEEEFP &&
             (p.bits == 8 || p.bits == 16 || p.bits == 32))
      predictor = PREDICTOR_HORIZONTAL;
    if (predictor != PREDICTOR_NONE) ok = TIFFSetField(out, TIFFTAG_PREDICTOR, predictor);
  }
  if (ok && comp == COMPRESSION_ADOBE_DEFLATE)
    ok = TIFFSetField(out, TIFFTAG_ZIPQUALITY, std::clamp(o.deflate_level, 1, 12));
  if (!ok) return encode_error(mf, "cannot set the page's fields");
  // libtiff may work in the buffer it is given (the predictor differences it in place), so each
  // strip is handed over as a copy: a strip's worth of memory rather than the page's.
  std::vector<uint8_t> strip_bytes;
  for (uint32_t y = 0, strip = 0; y < p.height; y += rows, ++strip) {
    const uint32_t n = std::min(rows, p.height - y);
    const uint8_t* from = pixels + size_t{y} * row_bytes;
    strip_bytes.assign(from, from + n * row_bytes);
    if (TIFFWriteEncodedStrip(out, strip, strip_bytes.data(),
                              static_cast<tmsize_t>(n * row_bytes)) < 0)
      return encode_error(mf, "cannot write the image data");
  }
  if (!TIFFWriteDirectory(out)) return encode_error(mf, "cannot write the page");
  return {};
}

// The current page's size in pixels and what one pixel counts for (see kTiffBitsPerPixelUnit).
struct PageWeight {
  uint64_t pixels = 0, weight = 1;
};

PageWeight page_weight(TIFF* t) {
  uint32_t w = 0, h = 0;
  uint16_t bits = 1, samples = 1;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
  const uint64_t pixel_bits = uint64_t{bits} * samples;
  return {uint64_t{w} * h,
          std::max<uint64_t>(1, (pixel_bits + kTiffBitsPerPixelUnit - 1) / kTiffBitsPerPixelUnit)};
}

// The current page against the pixel limit, at its own sample size.
Status check_page(TIFF* t) {
  const PageWeight p = page_weight(t);
  const uint64_t allowed = kMaxPixels / p.weight;
  if (p.pixels > allowed) return p.weight == 1 ? pixel_limit_error() : pixel_limit_error(allowed);
  return {};
}

// Every page, weighted, against the pixel limit together; leaves the first page current. A
// directory that cannot be read ends the count: reading the pages reports it.
Status check_pages(TIFF* t, MemFile& mf) {
  uint64_t total = 0;
  bool moved = false;
  for (;;) {
    if (auto s = check_page(t); !s) return s;
    const PageWeight p = page_weight(t);
    total += p.pixels * p.weight;  // each term is within the limit: no overflow
    if (total > kMaxPixels) return pixel_limit_error();
    if (TIFFLastDirectory(t)) break;
    moved = true;
    if (!TIFFReadDirectory(t)) break;
  }
  if (moved && !TIFFSetDirectory(t, 0)) return decode_error(mf, "damaged page directory");
  mf.error[0] = '\0';  // what the count read past is reported, if at all, when the pages are read
  return {};
}

int page_orientation(TIFF* t) {
  uint16_t o = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &o);
  return o >= 1 && o <= 8 ? o : 1;
}

// The current page through libtiff's RGBA reader, as 8-bit pixels in displayed order.
Result<Picture> read_rgba_page(TIFF* t, MemFile& mf) {
  uint32_t w = 0, h = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  // libtiff's reader holds a strip of the stored samples beside the pixels.
  if (auto s = check_page(t); !s) return s.error();
  char emsg[1024] = {};
  if (!TIFFRGBAImageOK(t, emsg)) {
    std::snprintf(mf.error, sizeof mf.error, "%s", emsg);
    return decode_error(mf, "unsupported layout");
  }
  const int orientation = page_orientation(t);
  auto raster = make_raster(w, h, PixelFormat::Rgba);
  if (!raster) return raster.error();
  // Read in stored order (requested orientation = the page's own), then turn it ourselves:
  // libtiff's reader only flips, and cannot transpose.
  if (!TIFFReadRGBAImageOriented(t, w, h, reinterpret_cast<uint32_t*>(raster->pixels.data()),
                                 orientation, 1))
    return decode_error(mf, "damaged or truncated image data");
  Picture pic;
  pic.raster = std::move(*raster);
  // The packed ABGR words are R, G, B, A in memory on little-endian hosts; keep it portable.
  uint8_t* px = pic.raster.pixels.data();
  const size_t n = size_t{w} * h;
  bool alpha = false;
  for (size_t i = 0; i < n; ++i) {
    uint32_t v;
    std::memcpy(&v, px + 4 * i, 4);
    uint8_t a = static_cast<uint8_t>(TIFFGetA(v));
    uint8_t rgb[3] = {static_cast<uint8_t>(TIFFGetR(v)), static_cast<uint8_t>(TIFFGetG(v)),
                      static_cast<uint8_t>(TIFFGetB(v))};
    if (a != 255) {
      alpha = true;
      // The RGBA reader hands out premultiplied colour.
      for (auto& c : rgb) c = a ? static_cast<uint8_t>(std::min(255u, (c * 255u + a / 2) / a)) : 0;
    }
    px[4 * i] = rgb[0], px[4 * i + 1] = rgb[1], px[4 * i + 2] = rgb[2], px[4 * i + 3] = a;
  }
  uint32_t icc_len = 0;
  void* icc = nullptr;
  if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &icc_len, &icc) && icc)
    pic.meta.icc.assign(static_cast<uint8_t*>(icc), static_cast<uint8_t*>(icc) + icc_len);
  if (auto s = orient(pic.raster, orientation); !s) return s.error();
  if (!alpha) {
    auto rgb = convert_raster(pic.raster, PixelFormat::Rgb);
    if (!rgb) return rgb.error();
    pic.raster = std::move(*rgb);
  }
  if (icc_space(pic.meta.icc) == IccSpace::Cmyk || icc_space(pic.meta.icc) == IccSpace::Gray)
    pic.meta.icc.clear();  // the pixels are RGB now
  return pic;
}

PageSpec spec_for(const Raster& r, std::span<const uint8_t> icc) {
  PageSpec p;
  p.width = r.width;
  p.height = r.height;
  p.samples = static_cast<uint16_t>(channels_of(r.format));
  p.photometric = r.format == PixelFormat::Gray || r.format == PixelFormat::GrayAlpha
                      ? PHOTOMETRIC_MINISBLACK
                      : PHOTOMETRIC_RGB;
  if (has_alpha(r.format)) p.extra = {EXTRASAMPLE_UNASSALPHA};
  p.icc = icc;
  return p;
}

// Copies the current page sample for sample, when its layout allows; nullopt means "use the
// RGBA reader instead".
struct NativePage {
  PageSpec spec;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> icc;
};

// The layout of the current page, when it is one we copy sample for sample: contiguous samples
// of a whole-power bit depth in a colour model we write back, not old-style JPEG; turned or
// tiled pages only with whole-byte pixels.
struct NativeLayout {
  uint32_t width = 0, height = 0;
  uint16_t bits = 1, samples = 1, photometric = 0, sample_format = SAMPLEFORMAT_UINT;
  int orientation = 1;
  size_t pixel_bits = 0;
  size_t row_bytes() const { return (size_t{width} * pixel_bits + 7) / 8; }
};

Result<std::optional<NativeLayout>> native_layout(TIFF* t, MemFile& mf) {
  NativeLayout l;
  uint16_t planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &l.width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &l.height);
  if (auto s = check_page(t); !s) return s.error();
  if (l.width == 0 || l.height == 0) return decode_error(mf, "page has no pixels");
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &l.bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &l.sample_format);
  const std::optional<NativeLayout> none;
  if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &l.photometric)) return none;
  const uint16_t ph = l.photometric, bits = l.bits;
  const bool known = ph == PHOTOMETRIC_MINISWHITE || ph == PHOTOMETRIC_MINISBLACK ||
                     ph == PHOTOMETRIC_RGB || ph == PHOTOMETRIC_PALETTE ||
                     ph == PHOTOMETRIC_SEPARATED;
  const bool whole_power =
      bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 32 || bits == 64;
  if (!known || planar != PLANARCONFIG_CONTIG || compression == COMPRESSION_OJPEG ||
      l.samples == 0 || l.samples > 16 || !whole_power)
    return none;
  l.orientation = page_orientation(t);
  l.pixel_bits = size_t{l.samples} * bits;
  if (l.orientation != 1 && l.pixel_bits % 8 != 0) return none;
  if (TIFFIsTiled(t) && l.pixel_bits % 8 != 0) return none;
  return std::optional<NativeLayout>(l);
}

// The page's tags that are written back with it. False when a palette page has no usable
// colour map.
bool read_page_tags(TIFF* t, const NativeLayout& l, NativePage& page) {
  PageSpec& p = page.spec;
  p.width = l.width;
  p.height = l.height;
  p.bits = l.bits;
  p.samples = l.samples;
  p.photometric = l.photometric;
  p.sample_format = l.sample_format;
  uint16_t n_extra = 0;
  uint16_t* extra = nullptr;
  if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &n_extra, &extra) && extra)
    p.extra.assign(extra, extra + n_extra);
  if (l.photometric == PHOTOMETRIC_PALETTE) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b) || l.bits > 16) return false;
    const size_t n = size_t{1} << l.bits;
    p.red.assign(r, r + n), p.green.assign(g, g + n), p.blue.assign(b, b + n);
  }
  if (l.photometric == PHOTOMETRIC_SEPARATED) TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &p.inkset);
  uint32_t icc_len = 0;
  void* icc = nullptr;
  if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &icc_len, &icc) && icc)
    page.icc.assign(static_cast<uint8_t*>(icc), static_cast<uint8_t*>(icc) + icc_len);
  float xres = 0, yres = 0;
  if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres) && TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres)) {
    p.has_resolution = true;
    p.xres = xres, p.yres = yres;
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &p.res_unit);
  }
  uint16_t page_no = 0, pages = 0;
  if (TIFFGetField(t, TIFFTAG_PAGENUMBER, &page_no, &pages)) {
    p.has_page = true;
    p.page = page_no, p.pages = pages;
  }
  TIFFGetField(t, TIFFTAG_SUBFILETYPE, &p.subfile);
  return true;
}

// The page's samples, rows top to bottom as stored, from its tiles (whole-byte pixels only).
Status read_tiles(TIFF* t, MemFile& mf, const NativeLayout& l, std::vector<uint8_t>& pixels) {
  uint32_t tile_width = 0, tile_height = 0;
  TIFFGetField(t, TIFFTAG_TILEWIDTH, &tile_width);
  TIFFGetField(t, TIFFTAG_TILELENGTH, &tile_height);
  if (tile_width == 0 || tile_height == 0 || exceeds_pixel_limit(tile_width, tile_height))
    return decode_error(mf, "bad tiles");
  const size_t pixel_bytes = l.pixel_bits / 8;
  const size_t row_bytes = l.row_bytes();
  std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize64(t)));
  if (tile.size() < size_t{tile_width} * tile_height * pixel_bytes)
    return decode_error(mf, "bad tiles");
  for (uint32_t ty = 0; ty < l.height; ty += tile_height)
    for (uint32_t tx = 0; tx < l.width; tx += tile_width) {
      const uint32_t index = TIFFComputeTile(t, tx, ty, 0, 0);
      if (TIFFReadEncodedTile(t, index, tile.data(), static_cast<tmsize_t>(tile.size())) < 0)
        return decode_error(mf, "damaged or truncated tile");
      // Tiles at the right and bottom edges reach past the page.
      const uint32_t used_width = std::min(tile_width, l.width - tx);
      const uint32_t used_height = std::min(tile_height, l.height - ty);
      for (uint32_t y = 0; y < used_height; ++y)
        std::memcpy(&pixels[(size_t{ty} + y) * row_bytes + size_t{tx} * pixel_bytes],
                    &tile[size_t{y} * tile_width * pixel_bytes], size_t{used_width} * pixel_bytes);
    }
  return {};
}

// The page's samples from its strips.
Status read_strips(TIFF* t, MemFile& mf, const NativeLayout& l, std::vector<uint8_t>& pixels) {
  const size_t row_bytes = l.row_bytes();
  uint32_t rows = l.height;
  TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rows);
  rows = std::clamp<uint32_t>(rows, 1, l.height);
  const uint32_t strips = TIFFNumberOfStrips(t);
  for (uint32_t s = 0; s < strips && size_t{s} * rows < l.height; ++s) {
    const uint32_t n = std::min<uint32_t>(rows, l.height - s * rows);
    if (TIFFReadEncodedStrip(t, s, &pixels[size_t{s} * rows * row_bytes],
                             static_cast<tmsize_t>(size_t{n} * row_bytes)) < 0)
      return decode_error(mf, "damaged or truncated strip");
  }
  return {};
}

Result<std::optional<NativePage>> read_native_page(TIFF* t, MemFile& mf) {
  auto layout = native_layout(t, mf);
  if (!layout) return layout.error();
  if (!*layout) return std::optional<NativePage>();
  const NativeLayout& l = **layout;
  NativePage page;
  if (!read_page_tags(t, l, page)) return std::optional<NativePage>();
  try {
    page.pixels.assign(l.row_bytes() * l.height, 0);
  } catch (const std::bad_alloc&) {
    return decode_error(mf, "not enough memory");
  }
  const Status read =
      TIFFIsTiled(t) ? read_tiles(t, mf, l, page.pixels) : read_strips(t, mf, l, page.pixels);
  if (!read) return read.error();
  if (l.orientation != 1) {
    // A transposing orientation swaps the page's width and height with its pixels.
    auto turned = orient_pixels(std::move(page.pixels), page.spec.width, page.spec.height,
                                l.pixel_bits / 8, l.orientation);
    if (!turned) return turned.error();
    page.pixels = std::move(*turned);
  }
  return std::optional<NativePage>(std::move(page));
}

}  // namespace

Result<Picture> decode_tiff(std::span<const uint8_t> data) {
  MemFile mf;
  mf.in = data;
  TiffHandle t = open_tiff(mf, "rm");
  if (!t) return decode_error(mf, "cannot read the header");
  return read_rgba_page(t.get(), mf);
}

Result<std::vector<uint8_t>> recompress_tiff(std::span<const uint8_t> data,
                                             const TiffEncodeOptions& o) {
  MemFile in;
  in.in = data;
  TiffHandle t = open_tiff(in, "rm");
  if (!t) return decode_error(in, "cannot read the header");
  std::vector<uint8_t> bytes;
  if (auto s = check_pages(t.get(), in); !s) return s.error();
  MemFile out;
  out.out = &bytes;
  // BigTIFF in, BigTIFF out: the data may not fit classic TIFF's 4 GiB offsets.
  TiffHandle w = open_tiff(out, TIFFIsBigEndian(t.get()) ? (TIFFIsBigTIFF(t.get()) ? "w8b" : "wb")
                                                         : (TIFFIsBigTIFF(t.get()) ? "w8l" : "wl"));
  if (!w) return encode_error(out, "cannot start the writer");
  for (;;) {
    auto native = read_native_page(t.get(), in);
    if (!native) return native.error();
    if (*native) {
      NativePage& page = **native;
      page.spec.icc = page.icc;
      if (auto s = write_page(w.get(), out, page.spec, page.pixels.data(), o); !s) return s.error();
    } else {
      auto pic = read_rgba_page(t.get(), in);
      if (!pic) return pic.error();
      PageSpec spec = spec_for(pic->raster, pic->meta.icc);
      if (auto s = write_page(w.get(), out, spec, pic->raster.pixels.data(), o); !s)
        return s.error();
    }
    // libtiff reports some oddities it reads past (unknown tags) as errors; only a directory
    // that cannot be read at all fails the file.
    if (TIFFLastDirectory(t.get())) break;
    if (!TIFFReadDirectory(t.get())) return decode_error(in, "damaged page directory");
  }
  TIFF* raw = w.release();
  const bool flushed = TIFFFlush(raw) != 0;
  TIFFClose(raw);
  if (!flushed) return encode_error(out, "cannot finish the file");
  return bytes;
}

Status check_tiff_first_page(std::span<const uint8_t> data) {
  MemFile mf;
  mf.in = data;
  TiffHandle t = open_tiff(mf, "rm");
  if (!t) return {};
  return check_page(t.get());
}

bool read_tiff_first_page_size(std::span<const uint8_t> data, uint32_t& width, uint32_t& height,
                               bool& extra_samples) {
  MemFile mf;
  mf.in = data;
  TiffHandle t = open_tiff(mf, "rm");
  if (!t) return false;
  uint16_t n_extra = 0;
  uint16_t* extra = nullptr;
  extra_samples = TIFFGetField(t.get(), TIFFTAG_EXTRASAMPLES, &n_extra, &extra) && n_extra > 0;
  return TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &width) &&
         TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &height);
}

Result<std::vector<uint8_t>> encode_tiff(const Raster& r, const TiffEncodeOptions& o) {
  if (r.format == PixelFormat::Cmyk)
    return Error{"Failed to encode TIFF: CMYK input", kEncodeFailed};
  std::vector<uint8_t> bytes;
  MemFile out;
  out.out = &bytes;
  TiffHandle w = open_tiff(out, "wl");
  if (!w) return encode_error(out, "cannot start the writer");
  PageSpec spec = spec_for(r, o.icc);
  if (auto s = write_page(w.get(), out, spec, r.pixels.data(), o); !s) return s.error();
  TIFF* raw = w.release();
  const bool flushed = TIFFFlush(raw) != 0;
  TIFFClose(raw);
  if (!flushed) return encode_error(out, "cannot finish the file");
  return bytes;
}

}  // namespace optimizer
