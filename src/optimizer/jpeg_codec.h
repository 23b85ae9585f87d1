#pragma once
// JPEG decode and encode over libjpeg-turbo (libjpeg 62 API). libjpeg reports fatal errors by
// longjmp from its error handler; every call that can fail runs inside a small guard whose frame
// holds only trivially destructible locals, so no C++ destructor is ever jumped over.

#include <cstdint>
#include <span>
#include <vector>

#include "optimizer/codec_options.h"
#include "optimizer/error.h"
#include "optimizer/picture.h"

namespace optimizer {

// The most scans a JPEG may hold. Each progressive scan is a full pass over the coefficients, so a
// few hundred tiny scans make a small file take minutes to decode; no encoder writes more than
// about 20. decode_jpeg() stops past this many with "Failed to decode JPEG: too many progressive
// scans" (kDecodeFailed).
inline constexpr int kMaxJpegScans = 500;

// The most bytes of APPn segments (EXIF, XMP, ICC and the rest) a JPEG may hold for another
// library: libvips keeps every one of them in memory, where decode_jpeg() keeps only the first
// EXIF and XMP block and the ICC profile and skips the rest as it reads. Cameras write well
// under 1 MiB; the largest ICC profile a JPEG can carry (255 chunks) is just under 16 MiB.
inline constexpr uint64_t kMaxJpegMetadataBytes = 16u << 20;

// The same limit without decoding, for a file another library is about to decode: the scans
// (SOS markers) are counted by walking the markers up to EOI, and fail as decode_jpeg() does.
// The same walk adds up the APPn segments: past kMaxJpegMetadataBytes it fails with "Failed to
// decode JPEG: too much metadata" (kDecodeFailed). `mapped`: `data` is a mapped InputFile, whose
// pages are given back as the walk passes them.
Status check_jpeg_scans(std::span<const uint8_t> data, bool mapped = false);

// Decodes to Gray, Rgb or (for CMYK/YCCK sources, when keep_cmyk) Cmyk; otherwise CMYK is turned
// into Rgb. The EXIF orientation is applied while the rows are written. Truncated or corrupt
// data fails with kDecodeFailed, an image above the pixel limit with kPixelLimit (from the header,
// before any pixel memory is taken). The data is read once from start to end, a window at a
// time; `mapped`: `data` is a mapped InputFile, whose pages are given back as they are passed
// (a header followed by gigabytes of junk costs a window, not the junk).
Result<Picture> decode_jpeg(std::span<const uint8_t> data, bool keep_cmyk, bool mapped = false);

// The frame's size and component count from the frame header, found by the same walk over the
// markers (no pixel memory taken), for the checks that come before decoding. False when there is
// no frame header before the first scan: decode_jpeg() then reports what is wrong.
struct JpegHeader {
  uint32_t width = 0, height = 0;
  int components = 0;
};
bool read_jpeg_header(std::span<const uint8_t> data, bool mapped, JpegHeader& header);

struct JpegEncodeOptions {
  uint32_t quality = 75;  // clamped to 1..100
  ChromaSubsampling subsampling = ChromaSubsampling::Auto;
  bool progressive = true;
  bool cmyk_inverted = false;  // write an Adobe marker that says so (Cmyk input)
  // Quantise with the standard (Annex K) tables instead of our default ones. A JPEG made with
  // them re-encodes best onto the same grid: other tables add a second rounding of every
  // coefficient and lose more for the same size. With a source_grid, they are kept only where
  // they give the whole frame that grid (the source's quality and sampling): elsewhere every
  // coefficient is rounded a second time anyway, and our tables give more quality per byte.
  bool standard_tables = false;
  // Rate-distortion optimised (trellis) quantisation; false rounds every coefficient to the
  // nearest step of the table, as libjpeg's own encoder does.
  bool trellis = true;
  // The grid the pixels were decoded from. A component that lands on the same grid (the same
  // table at the same resolution) is rounded, not trellis-quantised: rounding gives back the
  // source's own coefficients, where a second rate-distortion pass would add its loss to the
  // source's.
  std::span<const JpegGridComponent> source_grid;
  std::span<const uint8_t> icc;   // written when not empty
  std::span<const uint8_t> exif;  // TIFF structure; written as APP1 when not empty
  std::span<const uint8_t> xmp;   // written as APP1 when not empty
};

// The coefficients are computed by jpeg_coefficients.h and coded by libjpeg from them, by one
// encoder for each scan script tried (two at once, on two threads). REQUIRES: raster format Gray,
// Rgb or Cmyk (alpha must be flattened first).
Result<std::vector<uint8_t>> encode_jpeg(const Raster& raster, const JpegEncodeOptions& options);
// The same bytes, consuming `raster`: its rows are given back to the system as they are turned
// into coefficients and the rest before the coding, so that the pixels and the coefficients are
// never both held whole. `raster` keeps its size and format but no pixels.
Result<std::vector<uint8_t>> encode_jpeg(Raster&& raster, const JpegEncodeOptions& options);

}  // namespace optimizer
