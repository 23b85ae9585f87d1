#pragma once
// The image optimiser: compresses a JPEG, PNG, GIF, WebP or TIFF file in its own format, or
// converts it into another of the five, under one parameter record.
//
// Both operations read the input path only (it is never modified) and write the output path only
// when they succeed; on failure the output path is left as it was. The input's type is always
// found from its content, never from its name. Every failure is an Error (message + code, see
// error.h). Thread-safe: calls share no state, so several may run at once.
//
// EXIF orientation: other metadata is dropped unless keep_metadata is set, and with it the
// orientation tag, so every path applies the orientation (EXIF in JPEG, PNG and WebP; TIFF's own
// tag) to the pixels instead; the output is stored upright and untagged and displays as the
// source did. With keep_metadata the EXIF block is kept with its orientation reset to 1.
//
// Animations: one processed whole (compressed, or converted into GIF or WebP) counts every frame
// at its canvas size against the pixel limit (canvas width x height x frame count; a GIF frame
// larger than the canvas at its own size), from the file's blocks before any frame is decoded;
// converted into a still format it is its first frame alone. Frames pass one at a time, so
// memory holds a few canvases whatever the frame count.
//
// Memory: every path's cost per pixel times the picture's pixels (an animation's canvas) must
// stay within the memory budget of memory_budget.h, checked from the header before anything is
// decoded; past it the input is refused with the pixel limit's text at the number of pixels the
// path takes. A mapped input (past 64 MiB) that changes while it is read fails with "Failed to
// read input file: the file changed while it was read" (kReadFailed), whatever was decoded.
//
// Animated PNG: only its default image is read, so compressing one, or converting it to GIF or
// WebP, fails rather than silently stopping the animation.

#include <cstdint>
#include <filesystem>

#include "optimizer/codec_options.h"
#include "optimizer/error.h"
#include "optimizer/format.h"
#include "optimizer/pixel_limit.h"

namespace optimizer {

// Defaults are what callers build for quality 75.
struct OptimizerParams {
  uint32_t jpeg_quality = 75;                                           // 0..100
  ChromaSubsampling jpeg_chroma_subsampling = ChromaSubsampling::Auto;  // Auto: encoder default
  bool jpeg_progressive = true;
  bool jpeg_lossless = false;  // not supported: JPEG is always re-encoded from pixels
  // Carries an ICC profile over (to every target that can hold it, when its colour model fits).
  bool jpeg_keep_icc = true;
  uint32_t png_quality = 75;           // 0..100; below 100 and !png_lossless: palette quantisation
  uint8_t png_optimization_level = 3;  // 0..6: how many layouts and filter strategies are tried
  bool png_force_zopfli = false;       // not supported: deflate is libdeflate at its top level
  bool png_lossless = false;           // true: the PNG keeps every pixel exactly
  uint32_t gif_quality = 75;   // 1..100; lower allows more loss (and below 50 fewer colours)
  uint32_t webp_quality = 75;  // 0..100
  bool webp_lossless = false;
  TiffCompression tiff_compression = TiffCompression::Deflate;
  uint8_t tiff_deflate_level = 6;  // 1..12 (libtiff's libdeflate levels)
  // false: EXIF, XMP, comments and text chunks are dropped. Colour information (ICC, PNG's
  // sRGB/gAMA/cHRM) is not metadata here: it changes how the pixels display.
  bool keep_metadata = false;
  uint32_t resize_width = 0;  // not used: callers resize before calling the optimiser
  uint32_t resize_height = 0;
};

// Checks the record (jpeg_quality <= 100 -> 10001, png_quality <= 100 -> 10002,
// png_optimization_level <= 6 -> 10006, gif_quality 1..100 -> 10003, webp_quality <= 100 ->
// 10004, in that order), then detects the input's type (anything else: 10000) and writes the
// image recompressed in that same format to `output`, whatever the output's extension.
Status compress(const std::filesystem::path& input, const std::filesystem::path& output,
                const OptimizerParams& params);

// Detects the input's type; the target already being that type fails with "Cannot convert to the
// same format" (10406). Otherwise decodes the input and writes it to `output` in `target`,
// encoded under `params`. Alpha is kept where the target has it and flattened onto white for
// JPEG; an animation stays animated when the target can animate (GIF, WebP) and otherwise keeps
// its first frame. Runs no record checks: out-of-range qualities are clamped to the codec's range.
Status convert(const std::filesystem::path& input, const std::filesystem::path& output,
               const OptimizerParams& params, OptimizerFormat target);

// For an input that another library is about to decode: the limits that bound our decoders'
// time and memory, checked without decoding. A JPEG of more scans than the JPEG decoder takes
// fails with its error ("Failed to decode JPEG: too many progressive scans", kDecodeFailed), one
// of more metadata than kMaxJpegMetadataBytes with "Failed to decode JPEG: too much metadata";
// a TIFF whose first page is past the limit on a page's size (tiff_codec.h) with the pixel
// limit's text. A file that changed while it was checked fails with changed_input_error(). An
// input that cannot be read, or is of another type, passes: its decoder reports what is wrong.
Status check_decoding_limits(const std::filesystem::path& input);

}  // namespace optimizer
