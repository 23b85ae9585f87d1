/*
 * Composites GIF frames onto one RGBA canvas and passes each whole canvas to a FrameSink. Per
 * frame, composite() saves the area a disposal 3 frame will restore, draws the non-transparent
 * indices through the frame's palette, hands the canvas over, then applies the disposal before
 * reading the next frame; canvas, saved rectangle and reader persist across that loop. decode_gif
 * stops after the first frame, while decode_gif_animation first checks the pixel total of every
 * frame.
 */
#include "optimizer/gif_canvas.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "optimizer/gif_codec.h"
#include "optimizer/pixel_limit.h"

namespace optimizer {

std::vector<uint8_t> crop(std::span<const uint8_t> image, uint32_t width, size_t bytes,
                          const PixelRect& rect) {
  // rect must lie inside the image; a zero width or height gives an empty result.
  std::vector<uint8_t> out(size_t{rect.width} * rect.height * bytes);
  if (out.empty()) return out;  // a frame may have no pixels at all
  const size_t row = size_t{rect.width} * bytes;
  for (uint32_t y = 0; y < rect.height; ++y)
    std::memcpy(&out[y * row], &image[((size_t{rect.top} + y) * width + rect.left) * bytes], row);
  return out;
}

Status GifCanvas::init(uint32_t width, uint32_t height) {
  w = width, h = height;
  try {
    px.assign(size_t{w} * h * 4, 0);
  } catch (const std::bad_alloc&) {
    return Error{"Not enough memory for the GIF canvas", kDecodeFailed};
  }
  return {};
}

void GifCanvas::save(uint32_t l, uint32_t t, uint32_t fw, uint32_t fh) {
  // Only the part of the frame on the canvas is saved, so restore writes back exactly that
  // rectangle.
  saved_rect = clip(l, t, fw, fh);
  const size_t row = size_t{saved_rect.width} * 4;
  saved.resize(row * saved_rect.height);
  for (uint32_t y = 0; y < saved_rect.height; ++y)
    std::memcpy(&saved[y * row], at(saved_rect.left, saved_rect.top + y), row);
}

void GifCanvas::restore() {
  const size_t row = size_t{saved_rect.width} * 4;
  for (uint32_t y = 0; y < saved_rect.height; ++y)
    std::memcpy(at(saved_rect.left, saved_rect.top + y), &saved[y * row], row);
}

void GifCanvas::clear(uint32_t l, uint32_t t, uint32_t fw, uint32_t fh) {
  const PixelRect r = clip(l, t, fw, fh);
  for (uint32_t y = 0; y < r.height; ++y)
    std::memset(at(r.left, r.top + y), 0, size_t{r.width} * 4);
}

PixelRect GifCanvas::clip(uint32_t l, uint32_t t, uint32_t fw, uint32_t fh) const {
  // A rectangle starting off the canvas or with no area clips to an empty one; otherwise it is cut
  // at the right and bottom edges, e.g. left 90 and width 20 on a 100-wide canvas give width 10.
  if (l >= w || t >= h || fw == 0 || fh == 0) return {};
  return {l, t, std::min(fw, w - l), std::min(fh, h - t)};
}

void keep_for_disposal(GifCanvas& canvas, const GifFrame& frame) {
  if (frame.disposal == 3) canvas.save(frame.left, frame.top, frame.width, frame.height);
}

void dispose(GifCanvas& canvas, const GifFrame& frame) {
  if (frame.disposal == 2)
    canvas.clear(frame.left, frame.top, frame.width, frame.height);
  else if (frame.disposal == 3)
    canvas.restore();
}

// Entries become opaque RGBA words indexed by colour index; indices beyond the palette read as
// opaque black, so any byte in the frame data has an entry.
std::array<uint32_t, 256> rgba_words(const std::vector<PaletteColor>& palette) {
  std::array<uint32_t, 256> lut;
  const PaletteColor black{0, 0, 0, 255};
  for (size_t i = 0; i < 256; ++i) {
    PaletteColor c = i < palette.size() ? palette[i] : black;
    c.a = 255;
    std::memcpy(&lut[i], &c, 4);
  }
  return lut;
}

void draw_frame(GifCanvas& canvas, const GifFrame& frame) {
  const auto lut = rgba_words(frame.palette);
  // Frames may reach past the screen; only the part on the canvas is drawn, while the index rows
  // still step by the frame's full width.
  const uint32_t visible_width =
      canvas.w > frame.left ? std::min(frame.width, canvas.w - frame.left) : 0;
  const uint32_t visible_height =
      canvas.h > frame.top ? std::min(frame.height, canvas.h - frame.top) : 0;
  if (visible_width == 0) return;  // nothing of the frame lies on the canvas
  for (uint32_t y = 0; y < visible_height; ++y) {
    const uint8_t* src = &frame.indices[size_t{y} * frame.width];
    uint8_t* dst = canvas.at(frame.left, frame.top + y);
    for (uint32_t x = 0; x < visible_width; ++x)
      if (static_cast<int>(src[x]) != frame.transparent) std::memcpy(dst + 4 * x, &lut[src[x]], 4);
  }
}

Result<FirstFrame> open_first_frame(std::span<const uint8_t> data) {
  auto opened = GifReader::open(data);
  if (!opened) return opened.error();
  FirstFrame out;
  out.reader = std::move(*opened);
  auto more = out.reader->next(out.frame);
  if (!more) return more.error();
  if (!*more) return Error{"Failed to decode GIF: the file has no image", kDecodeFailed};
  out.width = out.reader->screen_width();
  out.height = out.reader->screen_height();
  // A screen of zero width or height takes the size of where the first frame ends, e.g. left 10
  // and width 30 give width 40.
  if (out.width == 0 || out.height == 0) {
    out.width = out.frame.left + out.frame.width;
    out.height = out.frame.top + out.frame.height;
  }
  if (exceeds_pixel_limit(out.width, out.height)) return pixel_limit_error();
  return out;
}

Status check_whole_animation(std::span<const uint8_t> data) {
  // Shorter data cannot hold the screen descriptor; open_first_frame then reports the failure.
  if (data.size() < 10) return {};  // the reader reports it
  // Bytes 6 to 9 hold the logical screen width and height, little-endian; their product is the
  // canvas area.
  const uint64_t screen =
      (uint64_t{data[6]} | uint64_t{data[7]} << 8) * (uint64_t{data[8]} | uint64_t{data[9]} << 8);
  GifFrameSizes sizes = gif_frame_sizes(data, screen);
  if (screen == 0)  // the canvas is where the first frame ends
    sizes = gif_frame_sizes(data, uint64_t{sizes.first_right} * sizes.first_bottom);
  if (sizes.composited > kMaxPixels) return pixel_limit_error();
  return {};
}

namespace {

// Every frame composited into `sink`; `whole`: the sink takes the whole animation (not only
// its first frame), so the pixel limit counts every frame.
Status composite(std::span<const uint8_t> data, FrameSink& sink, bool whole) {
  try {
    if (whole) {
      if (auto s = check_whole_animation(data); !s) return s;
    }
    auto first = open_first_frame(data);
    if (!first) return first.error();
    GifReader& reader = *first->reader;
    GifFrame& frame = first->frame;
    GifCanvas canvas;
    if (auto s = canvas.init(first->width, first->height); !s) return s;
    AnimationInfo info;
    info.width = first->width;
    info.height = first->height;
    // NETSCAPE2.0 counts repeats after the first play (browsers play n + 1 times).
    const int loops = reader.loop_count();
    // No loop extension (negative) plays once, 0 plays forever, and n repeats mean n + 1 plays.
    info.loop_count = loops < 0 ? 1 : loops == 0 ? 0 : loops + 1;
    if (auto s = sink.begin(info); !s) return s;
    for (;;) {
      keep_for_disposal(canvas, frame);
      draw_frame(canvas, frame);
      // Delays of 0 or 1 hundredth play as 100 ms, as browsers do; others convert at 10 ms per
      // hundredth, so 5 gives 50 ms.
      const uint32_t ms = frame.delay_cs <= 1 ? 100 : frame.delay_cs * 10;
      if (auto s = sink.frame(canvas.px, ms); !s) return s;
      // A sink that wants only the first frame ends the loop before the disposal and the next
      // read.
      if (sink.satisfied()) return {};
      dispose(canvas, frame);
      auto more = reader.next(frame);
      if (!more) return more.error();
      if (!*more) return {};
    }
  } catch (const std::bad_alloc&) {
    return Error{"Failed to decode GIF: not enough memory", kDecodeFailed};
  }
}

}  // namespace

Status decode_gif_animation(std::span<const uint8_t> data, FrameSink& sink) {
  return composite(data, sink, /*whole=*/true);
}

Result<Picture> decode_gif(std::span<const uint8_t> data) {
  FirstFrameSink first;
  if (auto s = composite(data, first, /*whole=*/false); !s) return s.error();
  Picture pic;
  pic.raster = first.take_raster();
  return pic;
}

}  // namespace optimizer
