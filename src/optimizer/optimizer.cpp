#include "optimizer/optimizer.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "optimizer/file_io.h"
#include "optimizer/format.h"
#include "optimizer/gif_codec.h"
#include "optimizer/image_extent.h"
#include "optimizer/jpeg_codec.h"
#include "optimizer/memory_budget.h"
#include "optimizer/png_decoder.h"
#include "optimizer/png_encoder.h"
#include "optimizer/quantizer.h"
#include "optimizer/tiff_codec.h"
#include "optimizer/webp_codec.h"

namespace optimizer {

namespace {

using Bytes = std::vector<uint8_t>;

Status check_record(const OptimizerParams& p) {
  if (p.jpeg_quality > 100) return Error{"Invalid JPEG quality value", kInvalidJpegQuality};
  if (p.png_quality > 100) return Error{"Invalid PNG quality value", kInvalidPngQuality};
  if (p.png_optimization_level > 6)
    return Error{"Invalid PNG optimization level", kInvalidPngOptimization};
  if (p.gif_quality < 1 || p.gif_quality > 100)
    return Error{"Invalid GIF quality value", kInvalidGifQuality};
  if (p.webp_quality > 100) return Error{"Invalid WebP quality value", kInvalidWebpQuality};
  return {};
}

// convert() runs no record checks, so its values are brought into range here.
OptimizerParams clamped(OptimizerParams p) {
  p.jpeg_quality = std::min<uint32_t>(p.jpeg_quality, 100);
  p.png_quality = std::min<uint32_t>(p.png_quality, 100);
  p.png_optimization_level = std::min<uint8_t>(p.png_optimization_level, 6);
  p.gif_quality = std::clamp<uint32_t>(p.gif_quality, 1, 100);
  p.webp_quality = std::min<uint32_t>(p.webp_quality, 100);
  p.tiff_deflate_level = std::clamp<uint8_t>(p.tiff_deflate_level, 1, 12);
  return p;
}

bool keep_icc(const OptimizerParams& p) { return p.jpeg_keep_icc || p.keep_metadata; }

// The EXIF block to write beside pixels that were already turned upright: only when metadata is
// kept, and then with its orientation reset so the picture is not turned twice.
Bytes exif_to_keep(const OptimizerParams& p, const Metadata& m) {
  if (!p.keep_metadata || m.exif.empty()) return {};
  Bytes exif = m.exif;
  reset_exif_orientation(exif);
  return exif;
}

// The path's memory against the budget, from the input's header; an unreadable header passes
// (the decoder says what is wrong with it).
Status check_budget(OptimizerFormat source, OptimizerFormat target, const InputFile& input,
                    const OptimizerParams& p) {
  const std::span<const uint8_t> data = input.bytes();
  if (source == OptimizerFormat::Tiff) {
    // Recompression works page by page in the pages' own layout, within the page limit of
    // tiff_codec.h; a conversion reads the first page, whose own limit comes first.
    if (target == OptimizerFormat::Tiff) return {};
    if (auto s = check_tiff_first_page(data); !s) return s;
  }
  const auto extent = read_extent(source, data, input.mapped());
  if (!extent) return {};
  MemoryPath path;
  path.source = source;
  path.target = target;
  path.lossless_webp = p.webp_lossless;
  const bool animates = target == OptimizerFormat::Gif || target == OptimizerFormat::WebP;
  path.whole_animation = animates && extent->animated;
  return check_memory(path, *extent);
}

Status refuse_same_file(const std::filesystem::path& input, const std::filesystem::path& output) {
  std::error_code ec;
  if (std::filesystem::equivalent(input, output, ec))
    return Error{"Failed to write output file: the output path is the input file", kWriteFailed};
  return {};
}

// True when the picture has at most 256 distinct RGBA colours.
bool few_colors(std::span<const uint8_t> rgba) {
  std::vector<uint32_t> seen;
  seen.reserve(257);
  uint32_t last = 0;
  bool have_last = false;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    uint32_t c;
    std::memcpy(&c, &rgba[i], 4);
    if (have_last && c == last) continue;
    last = c, have_last = true;
    auto it = std::lower_bound(seen.begin(), seen.end(), c);
    if (it != seen.end() && *it == c) continue;
    if (seen.size() == 256) return false;
    seen.insert(it, c);
  }
  return true;
}

PngEncodeOptions png_options(const OptimizerParams& p, const Metadata& meta,
                             const PngColorChunks& color, const Bytes& exif) {
  PngEncodeOptions o;
  o.level = p.png_optimization_level;
  if (keep_icc(p)) o.icc = meta.icc;
  o.color = color;
  o.exif = exif;
  return o;
}

// 8-bit RGBA to PNG under the record: quantised unless lossless is asked for, the picture has
// few enough colours to be stored exactly, or the palette cannot reach the minimum quality.
Result<Bytes> encode_png_rgba(const OptimizerParams& p, std::span<const uint8_t> rgba, uint32_t w,
                              uint32_t h, const PngEncodeOptions& o) {
  const bool lossless = p.png_lossless || p.png_quality >= 100;
  if (!lossless && !few_colors(rgba)) {
    QuantizeOptions q;
    q.max_quality = static_cast<int>(p.png_quality);
    q.min_quality = std::max(0, q.max_quality - 15);
    q.dithering = 1.0f;
    auto quant = quantize(rgba, w, h, q);
    if (!quant) return quant.error();
    if (!quant->quality_too_low) return encode_png_indexed(quant->indices, w, h, quant->palette, o);
  }
  return encode_png_lossless(rgba, w, h, false, o);
}

Result<Bytes> compress_png(std::span<const uint8_t> data, const OptimizerParams& p) {
  // Recompressing only the default image would silently stop the animation.
  if (png_is_animated(data))
    return Error{"Animated PNG (APNG) files cannot be compressed", kDecodeFailed};
  const bool lossless = p.png_lossless || p.png_quality >= 100;
  auto exact = decode_png_exact(data);
  if (!exact) return exact.error();
  const Bytes exif = exif_to_keep(p, exact->meta);
  const PngEncodeOptions o = png_options(p, exact->meta, exact->color, exif);
  if (lossless || !exact->sixteen)
    return lossless
               ? encode_png_lossless(exact->rgba, exact->width, exact->height, exact->sixteen, o)
               : encode_png_rgba(p, exact->rgba, exact->width, exact->height, o);
  auto pic = decode_png(data);  // lossy from 16-bit: quantise the 8-bit rounding
  if (!pic) return pic.error();
  return encode_png_rgba(p, pic->raster.pixels, pic->raster.width, pic->raster.height, o);
}

Result<Bytes> compress_jpeg(InputFile& data, const OptimizerParams& p) {
  auto pic = decode_jpeg(data.bytes(), /*keep_cmyk=*/true, data.mapped());
  if (!pic) return pic.error();
  // The encoder's coefficient buffer is as big as the pixels; give the input back first.
  data.release();
  const Bytes exif = exif_to_keep(p, pic->meta);
  JpegEncodeOptions o;
  o.quality = p.jpeg_quality;
  o.subsampling = p.jpeg_chroma_subsampling;
  o.progressive = p.jpeg_progressive;
  o.cmyk_inverted = pic->cmyk_inverted;
  // The standard tables are worth keeping only where the output can land on the source's grid
  // (the encoder checks the rest: quality and sampling); not, for instance, once the pixels were
  // turned upright or plain CMYK becomes YCCK.
  o.standard_tables = pic->standard_jpeg_tables && !pic->jpeg_grid.empty();
  o.source_grid = pic->jpeg_grid;
  if (keep_icc(p)) o.icc = pic->meta.icc;
  o.exif = exif;
  if (p.keep_metadata) o.xmp = pic->meta.xmp;
  return encode_jpeg(std::move(pic->raster), o);
}

WebPEncodeOptions webp_options(const OptimizerParams& p, const Metadata& meta, const Bytes& exif) {
  WebPEncodeOptions o;
  o.quality = p.webp_quality;
  o.lossless = p.webp_lossless;
  if (keep_icc(p)) o.icc = meta.icc;
  o.exif = exif;
  if (p.keep_metadata) o.xmp = meta.xmp;
  return o;
}

// Still pictures into WebP take RGB or RGBA; gray is widened and an opaque alpha dropped.
Result<Raster> for_webp(Raster r) {
  const bool alpha = has_alpha(r.format) && !is_opaque(r);
  const PixelFormat want = alpha ? PixelFormat::Rgba : PixelFormat::Rgb;
  if (r.format == want) return r;
  return convert_raster(r, want);
}

Result<Bytes> compress_webp(std::span<const uint8_t> data, const OptimizerParams& p) {
  if (webp_is_animated(data)) {
    // Frames are not oriented, so an animation's EXIF is never carried over.
    const Metadata meta = read_webp_metadata(data);
    WebPAnimationWriter writer(webp_options(p, meta, {}));
    if (auto s = decode_webp_animation(data, writer); !s) return s.error();
    return writer.finish();
  }
  auto pic = decode_webp(data);
  if (!pic) return pic.error();
  auto r = for_webp(std::move(pic->raster));
  if (!r) return r.error();
  const Bytes exif = exif_to_keep(p, pic->meta);
  WebPEncodeOptions o = webp_options(p, pic->meta, exif);
  o.sharp_yuv = false;
  return encode_webp(*r, o);
}

TiffEncodeOptions tiff_options(const OptimizerParams& p) {
  TiffEncodeOptions o;
  o.compression = p.tiff_compression;
  o.deflate_level = p.tiff_deflate_level;
  o.keep_icc = keep_icc(p);
  return o;
}

bool is_animated(OptimizerFormat f, std::span<const uint8_t> data) {
  if (f == OptimizerFormat::WebP) return webp_is_animated(data);
  return f == OptimizerFormat::Gif;  // a one-frame GIF passes through the animation path too
}

// `mapped`: `data` is a mapped InputFile (see decode_jpeg).
Result<Picture> decode_still(OptimizerFormat f, std::span<const uint8_t> data, bool mapped) {
  switch (f) {
    case OptimizerFormat::Jpeg:
      return decode_jpeg(data, /*keep_cmyk=*/false, mapped);
    case OptimizerFormat::Png:
      return decode_png(data);
    case OptimizerFormat::Gif:
      return decode_gif(data);
    case OptimizerFormat::WebP:
      return decode_webp(data);
    case OptimizerFormat::Tiff:
      return decode_tiff(data);
  }
  return Error{"Unknown file type or file not found", kUnknownFileType};
}

// An ICC profile only describes pixels of its own colour model.
std::span<const uint8_t> icc_for(const OptimizerParams& p, const Picture& pic) {
  if (!keep_icc(p) || pic.meta.icc.empty()) return {};
  const IccSpace space = icc_space(pic.meta.icc);
  const bool gray =
      pic.raster.format == PixelFormat::Gray || pic.raster.format == PixelFormat::GrayAlpha;
  if ((space == IccSpace::Gray) != gray || space == IccSpace::Cmyk) return {};
  return pic.meta.icc;
}

Result<Bytes> encode_still(OptimizerFormat target, Picture& pic, const OptimizerParams& p) {
  Raster& r = pic.raster;
  const Bytes exif = exif_to_keep(p, pic.meta);
  const bool alpha = has_alpha(r.format) && !is_opaque(r);
  const bool gray = r.format == PixelFormat::Gray || r.format == PixelFormat::GrayAlpha;
  switch (target) {
    case OptimizerFormat::Jpeg: {
      // JPEG has no alpha: composite onto white.
      const PixelFormat want = gray ? PixelFormat::Gray : PixelFormat::Rgb;
      if (r.format != want) {
        auto flat = convert_raster(r, want);
        if (!flat) return flat.error();
        r = std::move(*flat);
      }
      JpegEncodeOptions o;
      o.quality = p.jpeg_quality;
      o.subsampling = p.jpeg_chroma_subsampling;
      o.progressive = p.jpeg_progressive;
      o.icc = icc_for(p, pic);
      o.exif = exif;
      if (p.keep_metadata) o.xmp = pic.meta.xmp;
      return encode_jpeg(std::move(r), o);
    }
    case OptimizerFormat::Png: {
      auto rgba = convert_raster(r, PixelFormat::Rgba);
      if (!rgba) return rgba.error();
      PngEncodeOptions o;
      o.level = p.png_optimization_level;
      o.icc = icc_for(p, pic);
      o.exif = exif;
      return encode_png_rgba(p, rgba->pixels, rgba->width, rgba->height, o);
    }
    case OptimizerFormat::Gif: {
      auto rgba = convert_raster(r, PixelFormat::Rgba);
      if (!rgba) return rgba.error();
      GifAnimationWriter writer(p.gif_quality);
      AnimationInfo info;
      info.width = rgba->width;
      info.height = rgba->height;
      info.loop_count = 1;
      if (auto s = writer.begin(info); !s) return s.error();
      if (auto s = writer.frame(rgba->pixels, 0); !s) return s.error();
      return writer.finish();
    }
    case OptimizerFormat::WebP: {
      auto w = for_webp(std::move(r));
      if (!w) return w.error();
      r = std::move(*w);
      return encode_webp(r, webp_options(p, pic.meta, exif));
    }
    case OptimizerFormat::Tiff: {
      PixelFormat want = gray ? (alpha ? PixelFormat::GrayAlpha : PixelFormat::Gray)
                              : (alpha ? PixelFormat::Rgba : PixelFormat::Rgb);
      if (r.format != want) {
        auto t = convert_raster(r, want);
        if (!t) return t.error();
        r = std::move(*t);
      }
      TiffEncodeOptions o = tiff_options(p);
      o.icc = icc_for(p, pic);
      return encode_tiff(r, o);
    }
  }
  return Error{"Unknown file type or file not found", kUnknownFileType};
}

Result<Bytes> convert_bytes(OptimizerFormat source, const InputFile& input, OptimizerFormat target,
                            const OptimizerParams& p) {
  const std::span<const uint8_t> data = input.bytes();
  const bool animated_target = target == OptimizerFormat::Gif || target == OptimizerFormat::WebP;
  // APNG frames are not read: into a format that animates, the result would stand still.
  if (animated_target && source == OptimizerFormat::Png && png_is_animated(data))
    return Error{"Animated PNG (APNG) files cannot be converted to an animation", kDecodeFailed};
  if (animated_target && is_animated(source, data)) {
    if (target == OptimizerFormat::WebP) {
      WebPAnimationWriter writer(webp_options(p, {}, {}));
      if (auto s = decode_gif_animation(data, writer); !s) return s.error();
      return writer.finish();
    }
    GifAnimationWriter writer(p.gif_quality);
    if (auto s = decode_webp_animation(data, writer); !s) return s.error();
    return writer.finish();
  }
  auto pic = decode_still(source, data, input.mapped());
  if (!pic) return pic.error();
  return encode_still(target, *pic, p);
}

}  // namespace

Status compress(const std::filesystem::path& input, const std::filesystem::path& output,
                const OptimizerParams& params) {
  if (auto s = check_record(params); !s) return s;
  auto data = open_input(input);
  if (!data) return data.error();
  auto format = detect_format(data->bytes());
  if (!format) return Error{"Unknown file type or file not found", kUnknownFileType};
  if (auto s = refuse_same_file(input, output); !s) return s;
  if (auto s = check_budget(*format, *format, *data, params); !s) return s;
  const OptimizerParams& p = params;
  Result<Bytes> out = Error{"", 0};
  switch (*format) {
    case OptimizerFormat::Jpeg:
      out = compress_jpeg(*data, p);
      break;
    case OptimizerFormat::Png:
      out = compress_png(data->bytes(), p);
      break;
    case OptimizerFormat::Gif:
      out = recompress_gif(data->bytes(), p.gif_quality);
      break;
    case OptimizerFormat::WebP:
      out = compress_webp(data->bytes(), p);
      break;
    case OptimizerFormat::Tiff:
      out = recompress_tiff(data->bytes(), tiff_options(p));
      break;
  }
  // Whatever the decoder made of it, a file that changed under it was not read.
  if (data->changed()) return changed_input_error();
  if (!out) return out.error();
  data->release();
  return write_file_atomically(output, *out);
}

Status convert(const std::filesystem::path& input, const std::filesystem::path& output,
               const OptimizerParams& params, OptimizerFormat target) {
  auto data = open_input(input);
  if (!data) return data.error();
  auto format = detect_format(data->bytes());
  if (!format) return Error{"Unknown file type or file not found", kUnknownFileType};
  if (*format == target) return Error{"Cannot convert to the same format", kSameFormat};
  if (auto s = refuse_same_file(input, output); !s) return s;
  const OptimizerParams p = clamped(params);
  if (auto s = check_budget(*format, target, *data, p); !s) return s;
  auto out = convert_bytes(*format, *data, target, p);
  if (data->changed()) return changed_input_error();
  if (!out) return out.error();
  data->release();
  return write_file_atomically(output, *out);
}

Status check_decoding_limits(const std::filesystem::path& input) {
  auto data = open_input(input);
  if (!data) return {};
  const auto format = detect_format(data->bytes());
  Status limited;
  if (format == OptimizerFormat::Jpeg)
    limited = check_jpeg_scans(data->bytes(), data->mapped());
  else if (format == OptimizerFormat::Tiff)
    limited = check_tiff_first_page(data->bytes());
  if (data->changed()) return changed_input_error();
  return limited;
}

}  // namespace optimizer
