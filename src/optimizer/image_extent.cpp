/*
 * Reads a picture's size and flags from its header without decoding any pixels. read_extent
 * dispatches on the format: PNG and GIF headers are parsed by hand here, WebP goes through
 * libwebp's feature probe and demuxer, and JPEG and TIFF use their codecs' header readers. Each
 * path returns nullopt when it cannot read the header.
 */
#include "optimizer/image_extent.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "handles/free_with.h"
#include "optimizer/gif_reader.h"
#include "optimizer/jpeg_codec.h"
#include "optimizer/tiff_codec.h"

namespace optimizer {

namespace {

// A big-endian 32-bit read, as PNG stores lengths and sizes; the caller keeps all four bytes in
// range.
uint32_t be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A chunk of this type before the image data.
bool png_chunk_before_idat(std::span<const uint8_t> d, const char* type) {
  // Chunks start after the 8-byte signature. Each one is a 4-byte length, a 4-byte type, the data
  // and a 4-byte CRC, so the step is 12 plus the length. A chunk that runs past the end ends the
  // search without a match.
  for (size_t at = 8; at + 8 <= d.size();) {
    if (std::memcmp(&d[at + 4], type, 4) == 0) return true;
    if (std::memcmp(&d[at + 4], "IDAT", 4) == 0) return false;
    at += 12 + size_t{be32(&d[at])};
  }
  return false;
}

// IHDR comes first in every PNG (libspng refuses anything else).
std::optional<ImageExtent> png_extent(std::span<const uint8_t> d) {
  // The first chunk's length sits at 8 and its type at 12. Width and height follow at 16 and 20,
  // bit depth at 24 and colour type at 25, inside IHDR's 13 data bytes.
  if (d.size() < 8 + 8 + 13 || std::memcmp(&d[12], "IHDR", 4) != 0) return std::nullopt;
  ImageExtent e;
  e.width = be32(&d[16]);
  e.height = be32(&d[20]);
  e.sixteen = d[24] == 16;
  const uint8_t color_type = d[25];  // 4 gray + alpha, 6 RGBA; tRNS gives the others one
  e.alpha = color_type == 4 || color_type == 6 || png_chunk_before_idat(d, "tRNS");
  return e;
}

// The logical screen, or where the first frame ends when the screen is empty: the canvas the
// frames are composited on (see open_first_frame).
std::optional<ImageExtent> gif_extent(std::span<const uint8_t> d) {
  if (d.size() < 13) return std::nullopt;
  ImageExtent e;
  e.animated = true;
  e.alpha = true;  // any frame may have a transparent colour
  // The logical screen's width and height are little-endian at bytes 6 to 9, right after the
  // six-byte signature.
  e.width = uint32_t{d[6]} | uint32_t{d[7]} << 8;
  e.height = uint32_t{d[8]} | uint32_t{d[9]} << 8;
  GifFrameSizes frames = gif_frame_sizes(d, e.pixels());
  // Frame sizes are measured against the canvas, so when the screen has a zero side the first
  // frame's edges become the canvas and the frames are measured again.
  if (e.width == 0 || e.height == 0) {
    e.width = frames.first_right, e.height = frames.first_bottom;
    frames = gif_frame_sizes(d, e.pixels());
  }
  e.largest_frame = frames.largest;
  e.composited = frames.composited;
  return e;
}

std::optional<ImageExtent> webp_extent(std::span<const uint8_t> d) {
  WebPBitstreamFeatures f;
  if (WebPGetFeatures(d.data(), d.size(), &f) != VP8_STATUS_OK) return std::nullopt;
  ImageExtent e;
  e.width = static_cast<uint32_t>(f.width);
  e.height = static_cast<uint32_t>(f.height);
  e.animated = f.has_animation != 0;
  e.alpha = f.has_alpha != 0;
  if (e.animated) {
    WebPData wd{d.data(), d.size()};
    // An animation the demuxer cannot parse counts as an unreadable header.
    const std::unique_ptr<WebPDemuxer, handles::FreeWith<WebPDemuxDelete>> demux(WebPDemux(&wd));
    if (!demux) return std::nullopt;
    // The canvas counts once for every frame: a 100 x 100 canvas with 12 frames gives 120000.
    e.composited = e.pixels() * WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
  }
  return e;
}

std::optional<ImageExtent> tiff_extent(std::span<const uint8_t> d) {
  ImageExtent e;
  if (!read_tiff_first_page_size(d, e.width, e.height, e.alpha)) return std::nullopt;
  return e;
}

}  // namespace

std::optional<ImageExtent> read_extent(OptimizerFormat format, std::span<const uint8_t> data,
                                       bool mapped) {
  switch (format) {
    case OptimizerFormat::Jpeg: {
      JpegHeader h;
      if (!read_jpeg_header(data, mapped, h)) return std::nullopt;
      ImageExtent e;
      e.width = h.width;
      e.height = h.height;
      return e;
    }
    case OptimizerFormat::Png:
      return png_extent(data);
    case OptimizerFormat::Gif:
      return gif_extent(data);
    case OptimizerFormat::WebP:
      return webp_extent(data);
    case OptimizerFormat::Tiff:
      return tiff_extent(data);
  }
  // Reached only for a format value that no case names.
  return std::nullopt;
}

}  // namespace optimizer
