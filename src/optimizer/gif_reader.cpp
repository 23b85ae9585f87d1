/*
 * Reads GIFs from an in-memory span through giflib, one frame per call, and separately sizes
 * frames by walking the raw block structure without decoding. open hands the span to giflib
 * through the static read callback, checks the screen against the pixel limit and keeps the global
 * palette and background. next consumes extension records until an image descriptor, then fills a
 * GifFrame with its rectangle, effective palette, control values and de-interlaced indices. The
 * loop count builds up across calls, and done_ stops reading after the trailer or a clean end.
 */
#include "optimizer/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "optimizer/pixel_limit.h"

namespace optimizer {

namespace {

// Every colour is opaque; a null map or colour array gives an empty table, which next replaces
// with the global table or a black and white pair.
std::vector<PaletteColor> palette_of(const ColorMapObject* map) {
  std::vector<PaletteColor> p;
  if (!map || !map->Colors) return p;
  for (int i = 0; i < map->ColorCount; ++i)
    p.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue, 255});
  return p;
}

}  // namespace

GifFrameSizes gif_frame_sizes(std::span<const uint8_t> d, uint64_t canvas_pixels) {
  constexpr size_t kScreen = 13;  // signature, version and logical screen descriptor
  GifFrameSizes sizes;
  if (d.size() < kScreen) return sizes;
  auto table_bytes = [](uint8_t flags) -> size_t {
    // Bit 7 flags a table; the low three bits n give 2^(n+1) entries of 3 bytes, e.g. flags 0x87 →
    // 3 << 8 = 768 bytes.
    return (flags & 0x80) ? size_t{3} << ((flags & 7) + 1) : 0;
  };
  // Byte 10 is the screen descriptor's packed flags, after the 6-byte signature and two 16-bit
  // sizes.
  size_t pos = kScreen + table_bytes(d[10]);
  // Data sub-blocks: a length byte, that many bytes, until a zero length.
  auto skip_sub_blocks = [&] {
    while (pos < d.size()) {
      const uint8_t n = d[pos++];
      if (n == 0) return true;
      // pos may pass the end here; the loop test then stops the walk with false.
      pos += n;
    }
    return false;
  };
  while (pos < d.size()) {
    const uint8_t introducer = d[pos++];
    if (introducer == 0x21) {  // extension: its label, then sub-blocks
      // Skips the extension's label byte.
      ++pos;
      if (!skip_sub_blocks()) break;
    } else if (introducer == 0x2C) {  // image descriptor, colour table, LZW code size, data
      // The descriptor is four 16-bit little-endian fields (left, top, width, height) and a flags
      // byte.
      if (d.size() - pos < 9) break;
      auto le16 = [&](size_t at) { return uint32_t{d[at]} | uint32_t{d[at + 1]} << 8; };
      const uint64_t pixels = uint64_t{le16(pos + 4)} * le16(pos + 6);
      if (sizes.frames == 0) {
        sizes.first_right = le16(pos) + le16(pos + 4);
        sizes.first_bottom = le16(pos + 2) + le16(pos + 6);
      }
      pos += 9 + table_bytes(d[pos + 8]);
      ++sizes.frames;
      sizes.largest = std::max(sizes.largest, pixels);
      // At most 2^32 per frame and one frame per 10 bytes of file: far from overflowing.
      sizes.composited += std::max(canvas_pixels, pixels);
      // ++pos steps over the LZW minimum code size byte before the data sub-blocks.
      if (++pos > d.size() || !skip_sub_blocks()) break;
    } else {
      break;  // the trailer, or damage
    }
  }
  return sizes;
}

// The input callback copies at most len bytes from the current position and advances it; a
// negative len reads nothing and the end of the span yields short counts.
int GifReader::read(GifFileType* gif, uint8_t* buf, int len) {
  auto* s = static_cast<Source*>(gif->UserData);
  const size_t left = s->data.size() - s->pos;
  const size_t n = len < 0 ? 0 : std::min(left, static_cast<size_t>(len));
  std::memcpy(buf, s->data.data() + s->pos, n);
  s->pos += n;
  return static_cast<int>(n);
}

// Appends giflib's error text when the handle has recorded an error code.
Error GifReader::failure(const char* what) const {
  const int code = gif_ ? gif_->Error : 0;
  std::string text = std::string("Failed to decode GIF: ") + what;
  if (code) text += std::string(": ") + GifErrorString(code);
  return Error{text, kDecodeFailed};
}

Result<std::unique_ptr<GifReader>> GifReader::open(std::span<const uint8_t> data) {
  std::unique_ptr<GifReader> r(new GifReader());
  r->src_.data = data;
  int err = 0;
  // src_ is handed to giflib as UserData; holding the reader on the heap keeps that address fixed
  // while the pointer moves around.
  r->gif_ = DGifOpen(&r->src_, &GifReader::read, &err);
  if (!r->gif_) {
    const char* text = GifErrorString(err);
    return Error{std::string("Failed to decode GIF: ") + (text ? text : "cannot read header"),
                 kDecodeFailed};
  }
  r->screen_w_ = static_cast<uint32_t>(r->gif_->SWidth);
  r->screen_h_ = static_cast<uint32_t>(r->gif_->SHeight);
  // Only the screen is checked here; each frame's size is checked in next.
  if (exceeds_pixel_limit(r->screen_w_, r->screen_h_)) return pixel_limit_error();
  r->global_ = palette_of(r->gif_->SColorMap);
  r->background_ = r->gif_->SBackGroundColor;
  return r;
}

GifReader::~GifReader() {
  if (gif_) {
    int err = 0;
    DGifCloseFile(gif_, &err);
  }
}

// The control block starts fresh on each call, so a graphics control extension applies only to the
// image that follows it.
Result<bool> GifReader::next(GifFrame& f) {
  if (done_) return false;
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  bool have_gcb = false;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif_, &type) == GIF_ERROR) {
      // Many writers omit the trailer; a file that stops between records lost nothing.
      if (src_.pos == src_.data.size() && frames_ > 0) {
        done_ = true;
        return false;
      }
      return failure("damaged record");
    }
    if (type == TERMINATE_RECORD_TYPE) {
      done_ = true;
      if (frames_ == 0) return Error{"Failed to decode GIF: the file has no image", kDecodeFailed};
      return false;
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif_, &code, &ext) == GIF_ERROR) return failure("damaged extension");
      bool netscape = false;
      // ext[0] is the sub-block length; a graphics control block needs 4 bytes.
      if (ext && code == GRAPHICS_EXT_FUNC_CODE && ext[0] >= 4) {
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) have_gcb = true;
      } else if (ext && code == APPLICATION_EXT_FUNC_CODE && ext[0] == 11 &&
                 (std::memcmp(ext + 1, "NETSCAPE2.0", 11) == 0 ||
                  std::memcmp(ext + 1, "ANIMEXTS1.0", 11) == 0)) {
        netscape = true;
      }
      // Every remaining sub-block must be read before giflib can reach the next record.
      while (ext) {
        if (DGifGetExtensionNext(gif_, &ext) == GIF_ERROR) return failure("damaged extension");
        // Loop sub-block: id 1, then a 16-bit little-endian count; bytes 1, 0x05, 0x00 give 5.
        // Only the first such sub-block in the extension counts.
        if (netscape && ext && ext[0] >= 3 && ext[1] == 1) {
          loop_count_ = ext[2] | (ext[3] << 8);
          netscape = false;
        }
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return failure("unknown record");

    if (DGifGetImageHeader(gif_) == GIF_ERROR) return failure("damaged image descriptor");
    const GifImageDesc& d = gif_->Image;
    // Negative fields are refused before they are cast to unsigned.
    if (d.Left < 0 || d.Top < 0 || d.Width < 0 || d.Height < 0)
      return failure("bad image descriptor");
    f.left = static_cast<uint32_t>(d.Left);
    f.top = static_cast<uint32_t>(d.Top);
    f.width = static_cast<uint32_t>(d.Width);
    f.height = static_cast<uint32_t>(d.Height);
    if (exceeds_pixel_limit(f.width, f.height)) return pixel_limit_error();
    // One 12-bit code stands for at most 4096 pixels: a frame the rest of the file cannot hold
    // is truncated, and is refused before its buffer is allocated.
    if ((src_.data.size() - src_.pos) * 8192 < uint64_t{f.width} * f.height)
      return failure("damaged or truncated image data");
    f.local_palette = d.ColorMap != nullptr;
    f.palette = d.ColorMap ? palette_of(d.ColorMap) : global_;
    // A frame with neither local nor global table is drawn with black and white.
    if (f.palette.empty()) f.palette = {{0, 0, 0, 255}, {255, 255, 255, 255}};
    f.has_control = have_gcb;
    f.transparent = have_gcb ? gcb.TransparentColor : -1;
    f.disposal = have_gcb ? gcb.DisposalMode : 0;
    f.delay_cs = have_gcb ? static_cast<uint32_t>(gcb.DelayTime) : 0;
    f.user_input = have_gcb && gcb.UserInputFlag;
    try {
      // assign reuses the frame's buffer; running out of memory becomes a decode error.
      f.indices.assign(size_t{f.width} * f.height, 0);
    } catch (const std::bad_alloc&) {
      return Error{"Failed to decode GIF: not enough memory", kDecodeFailed};
    }
    if (f.width == 0 || f.height == 0) {
      // No pixels, but the image data blocks still follow and must be skipped.
      int code_size = 0;
      GifByteType* block = nullptr;
      if (DGifGetCode(gif_, &code_size, &block) == GIF_ERROR) return failure("damaged image data");
      while (block)
        if (DGifGetCodeNext(gif_, &block) == GIF_ERROR) return failure("damaged image data");
    } else {
      auto read_row = [&](uint32_t y) {
        return DGifGetLine(gif_, f.indices.data() + size_t{y} * f.width,
                           static_cast<int>(f.width)) != GIF_ERROR;
      };
      if (d.Interlace) {
        // Interlaced rows arrive as every 8th row from 0, every 8th from 4, every 4th from 2, then
        // every 2nd from 1, and are stored at their real rows.
        static constexpr uint32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
          for (uint32_t y = kStart[pass]; y < f.height; y += kStep[pass])
            if (!read_row(y)) return failure("damaged or truncated image data");
      } else {
        for (uint32_t y = 0; y < f.height; ++y)
          if (!read_row(y)) return failure("damaged or truncated image data");
      }
    }
    // Counts decoded images, so a trailer or a missing trailer can be judged against whether any
    // image came before it.
    ++frames_;
    return true;
  }
}

}  // namespace optimizer
