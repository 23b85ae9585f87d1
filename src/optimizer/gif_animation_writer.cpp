// GifAnimationWriter: full RGBA canvases into a GIF, each frame cut to what changed, its palette
// from libimagequant and its data from the lossy LZW coder.
#include <algorithm>
#include <cstring>
#include <new>

#include "optimizer/gif_canvas.h"
#include "optimizer/gif_codec.h"
#include "optimizer/gif_writer.h"
#include "optimizer/quantizer.h"

namespace optimizer {

namespace {

// GIF has one transparent colour and no partial alpha: the canvas with alpha cut at half.
std::vector<uint8_t> opaque_or_clear(std::span<const uint8_t> rgba) {
  std::vector<uint8_t> out(rgba.begin(), rgba.end());
  for (size_t i = 0; i < out.size(); i += 4) {
    uint8_t* p = &out[i];
    if (p[3] < 128)
      std::memset(p, 0, 4);
    else
      p[3] = 255;
  }
  return out;
}

}  // namespace

// A frame waits until the next one arrives: only then is it known whether its disposal must
// clear the canvas for holes the next frame has (GIF cannot draw transparency over a colour).
struct PendingFrame {
  bool valid = false;
  uint32_t left = 0, top = 0, width = 0, height = 0;
  std::vector<PaletteColor> palette;
  int transparent = -1;
  int disposal = 1;
  uint32_t delay_cs = 0;
  std::vector<uint8_t> indices, wanted, below;
};

struct GifAnimationWriter::State {
  uint32_t quality;
  AnimationInfo info;
  GifWriter writer;
  GifCanvas canvas;               // what our output shows beneath the pending frame
  std::vector<uint8_t> previous;  // the previous source frame (alpha cut at half)
  PendingFrame pending;
  uint64_t elapsed_ms = 0;
  bool opened = false;

  // The screen and the loop extension, before the first frame.
  Status open_once() {
    if (opened) return {};
    // One play needs no loop extension; NETSCAPE2.0 counts the repeats after the first.
    const int plays = info.loop_count;
    const int loops = plays == 1 ? -1 : plays <= 0 ? 0 : std::min(plays - 1, 65535);
    if (auto st = writer.open(info.width, info.height, {}, 0, loops); !st) return st;
    opened = true;
    return {};
  }

  // Whether a pixel shows colour once the pending frame is drawn.
  bool opaque_after_pending(uint32_t x, uint32_t y) const {
    const PendingFrame& p = pending;
    if (p.valid && x >= p.left && x < p.left + p.width && y >= p.top && y < p.top + p.height &&
        p.indices[size_t{y - p.top} * p.width + (x - p.left)] != p.transparent)
      return true;
    return canvas.at(x, y)[3] == 255;
  }

  // Grows the pending frame's rectangle to cover [l, r) x [t, b), the new area showing through.
  void grow_pending(uint32_t l, uint32_t t, uint32_t r, uint32_t b) {
    PendingFrame& p = pending;
    const uint32_t nl = std::min(l, p.left), nt = std::min(t, p.top);
    const uint32_t nr = std::max(r, p.left + p.width), nb = std::max(b, p.top + p.height);
    const uint32_t nw = nr - nl, nh = nb - nt;
    std::vector<uint8_t> idx(size_t{nw} * nh, static_cast<uint8_t>(p.transparent));
    std::vector<uint8_t> want(idx.size() * 4), below(idx.size() * 4);
    for (uint32_t y = 0; y < nh; ++y)
      for (uint32_t x = 0; x < nw; ++x) {
        const size_t d = size_t{y} * nw + x;
        const uint32_t cx = nl + x, cy = nt + y;
        std::memcpy(&below[d * 4], canvas.at(cx, cy), 4);
        std::memcpy(&want[d * 4], canvas.at(cx, cy), 4);
        if (cx >= p.left && cx < p.left + p.width && cy >= p.top && cy < p.top + p.height) {
          const size_t s = size_t{cy - p.top} * p.width + (cx - p.left);
          idx[d] = p.indices[s];
          std::memcpy(&want[d * 4], &p.wanted[s * 4], 4);
        }
      }
    p.left = nl, p.top = nt, p.width = nw, p.height = nh;
    p.indices = std::move(idx), p.wanted = std::move(want), p.below = std::move(below);
  }

  // Writes the pending frame, first making its disposal clear the holes of the frame `next`
  // (alpha cut) where colour drawn before would otherwise show through.
  Status flush_before(const std::vector<uint8_t>& next) {
    if (!pending.valid) return {};
    const auto holes = bounding_box(info.width, info.height, [&](uint32_t x, uint32_t y) {
      return next[(size_t{y} * info.width + x) * 4 + 3] == 0 && opaque_after_pending(x, y);
    });
    if (holes) {
      grow_pending(holes->left, holes->top, holes->left + holes->width, holes->top + holes->height);
      pending.disposal = 2;
    }
    return flush_pending();
  }

  Status flush_pending() {
    PendingFrame& p = pending;
    if (!p.valid) return {};
    GifFrameOut out;
    out.left = p.left, out.top = p.top, out.width = p.width, out.height = p.height;
    out.local_palette = p.palette;
    out.transparent = p.transparent;
    out.disposal = p.disposal;
    out.delay_cs = p.delay_cs;
    out.indices = p.indices;
    out.wanted = p.wanted;
    out.canvas = p.below;
    out.threshold = gif_threshold(quality);
    if (auto st = writer.add(out); !st) return st;
    GifFrame written;
    written.left = p.left, written.top = p.top, written.width = p.width, written.height = p.height;
    written.palette = pad_palette(p.palette);
    written.transparent = p.transparent;
    written.indices = std::move(p.indices);
    draw_frame(canvas, written);
    if (p.disposal == 2) canvas.clear(p.left, p.top, p.width, p.height);
    p = PendingFrame{};
    return {};
  }

  // Pixels that our output already shows right: transparent over nothing, or the previous
  // source frame's colour over an opaque canvas.
  std::vector<bool> already_shown(const std::vector<uint8_t>& want) const {
    const size_t pixels = size_t{info.width} * info.height;
    std::vector<bool> same(pixels, false);
    const bool have_previous = !previous.empty();
    for (size_t i = 0; i < pixels; ++i) {
      const uint8_t* c = &canvas.px[i * 4];
      const uint8_t* p = &want[i * 4];
      same[i] = (p[3] == 0 && c[3] == 0) || (p[3] == 255 && c[3] == 255 && have_previous &&
                                             std::memcmp(p, &previous[i * 4], 4) == 0);
    }
    return same;
  }

  // Palette and indices for the pixels not already shown; those are left to show through.
  Result<Quantized> quantize_changes(const std::vector<uint8_t>& want,
                                     const std::vector<bool>& same) const {
    std::vector<uint8_t> input = want;
    for (size_t i = 0; i < same.size(); ++i)
      if (same[i]) std::memset(&input[i * 4], 0, 4);
    QuantizeOptions options;
    options.min_quality = 0;
    options.max_quality = static_cast<int>(quality);
    options.max_colors = 255;  // room for a transparent entry
    options.dithering = quality >= 90 ? 1.0f : 0.5f;
    return quantize(input, info.width, info.height, options);
  }

  // The new pending frame: the rectangle of what changed, shown for `duration_ms`.
  void pend(Quantized quantized, const std::vector<uint8_t>& want, const std::vector<bool>& same,
            uint32_t duration_ms) {
    PendingFrame& f = pending;
    f = PendingFrame{};
    f.palette = std::move(quantized.palette);
    for (size_t k = 0; k < f.palette.size(); ++k)
      if (f.palette[k].a < 128) f.transparent = static_cast<int>(k);
    if (f.transparent < 0) {
      f.transparent = static_cast<int>(f.palette.size());
      f.palette.push_back({0, 0, 0, 0});
    }
    for (auto& c : f.palette) c.a = 255;

    std::vector<uint8_t>& indices = quantized.indices;
    for (size_t i = 0; i < same.size(); ++i)
      if (same[i]) indices[i] = static_cast<uint8_t>(f.transparent);
    const PixelRect changed =
        bounding_box(info.width, info.height, [&](uint32_t x, uint32_t y) {
          return !same[size_t{y} * info.width + x];
        }).value_or(PixelRect{0, 0, 1, 1});  // nothing changed: one pixel keeps the time
    f.left = changed.left, f.top = changed.top;
    f.width = changed.width, f.height = changed.height;
    f.indices = crop(indices, info.width, 1, changed);
    f.wanted = crop(want, info.width, 4, changed);
    f.below = crop(canvas.px, info.width, 4, changed);

    // Whole hundredths, rounded on the running total so long animations keep their length.
    const uint64_t start_cs = (elapsed_ms + 5) / 10;
    elapsed_ms += duration_ms;
    const uint64_t end_cs = (elapsed_ms + 5) / 10;
    // Browsers play 0 and 1 hundredths as 100 ms; 2 is the shortest delay that is honoured.
    f.delay_cs = static_cast<uint32_t>(std::clamp<uint64_t>(end_cs - start_cs, 2, 65535));
    f.disposal = 1;
    f.valid = true;
  }
};

GifAnimationWriter::GifAnimationWriter(uint32_t quality) : s_(std::make_unique<State>()) {
  s_->quality = clamp_gif_quality(quality);
}
GifAnimationWriter::~GifAnimationWriter() = default;

Status GifAnimationWriter::begin(const AnimationInfo& info) {
  s_->info = info;
  return s_->canvas.init(info.width, info.height);
}

Status GifAnimationWriter::frame(std::span<const uint8_t> rgba, uint32_t duration_ms) {
  State& s = *s_;
  const size_t bytes = size_t{s.info.width} * s.info.height * 4;
  if (rgba.size() < bytes) return Error{"Failed to encode GIF: short frame", kEncodeFailed};
  try {
    if (auto st = s.open_once(); !st) return st;
    std::vector<uint8_t> want = opaque_or_clear(rgba.first(bytes));
    if (auto st = s.flush_before(want); !st) return st;
    const std::vector<bool> same = s.already_shown(want);
    auto quantized = s.quantize_changes(want, same);
    if (!quantized) return quantized.error();
    s.pend(std::move(*quantized), want, same, duration_ms);
    s.previous = std::move(want);
    return {};
  } catch (const std::bad_alloc&) {
    return Error{"Failed to encode GIF: not enough memory", kEncodeFailed};
  }
}

Result<std::vector<uint8_t>> GifAnimationWriter::finish() {
  if (!s_->opened) return Error{"Failed to encode GIF: no frames", kEncodeFailed};
  if (auto st = s_->flush_pending(); !st) return st.error();
  return s_->writer.finish();
}

}  // namespace optimizer
