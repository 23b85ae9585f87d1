#include "optimizer/gif_codec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "optimizer/gif_lzw.h"
#include "optimizer/gif_reader.h"
#include "optimizer/gif_writer.h"
#include "optimizer/pixel_limit.h"
#include "optimizer/quantizer.h"

namespace optimizer {

namespace {

uint32_t clamp_quality(uint32_t q) { return std::clamp<uint32_t>(q, 1, 100); }

// Below this quality the palettes of a recompressed GIF shrink as well.
constexpr uint32_t kPaletteReductionBelow = 50;

// A canvas of RGBA pixels with GIF's disposal operations.
struct Canvas {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> px;  // RGBA; alpha 0 = nothing drawn (shows the page)
  std::vector<uint8_t> saved;

  Status init(uint32_t width, uint32_t height) {
    w = width, h = height;
    try {
      px.assign(size_t{w} * h * 4, 0);
    } catch (const std::bad_alloc&) {
      return Error{"Not enough memory for the GIF canvas", kDecodeFailed};
    }
    return {};
  }
  uint8_t* at(uint32_t x, uint32_t y) { return &px[(size_t{y} * w + x) * 4]; }
  // Disposal "restore previous" only ever puts back the frame's own rectangle, so only that is
  // kept: copying the whole canvas for each such frame would make a large screen with many
  // small frames cost canvas x frames.
  void save(uint32_t l, uint32_t t, uint32_t fw, uint32_t fh) {
    saved_rect = clip(l, t, fw, fh);
    saved.resize(size_t{saved_rect[2]} * saved_rect[3] * 4);
    for (uint32_t y = 0; y < saved_rect[3]; ++y)
      std::memcpy(&saved[size_t{y} * saved_rect[2] * 4], at(saved_rect[0], saved_rect[1] + y),
                  size_t{saved_rect[2]} * 4);
  }
  void restore() {
    for (uint32_t y = 0; y < saved_rect[3]; ++y)
      std::memcpy(at(saved_rect[0], saved_rect[1] + y), &saved[size_t{y} * saved_rect[2] * 4],
                  size_t{saved_rect[2]} * 4);
  }
  void clear(uint32_t l, uint32_t t, uint32_t fw, uint32_t fh) {
    const auto r = clip(l, t, fw, fh);
    for (uint32_t y = 0; y < r[3]; ++y) std::memset(at(r[0], r[1] + y), 0, size_t{r[2]} * 4);
  }

 private:
  // The part of a rectangle on the canvas: left, top, width, height.
  std::array<uint32_t, 4> clip(uint32_t l, uint32_t t, uint32_t fw, uint32_t fh) const {
    if (l >= w || t >= h || fw == 0 || fh == 0) return {0, 0, 0, 0};
    return {l, t, std::min(fw, w - l), std::min(fh, h - t)};
  }
  std::array<uint32_t, 4> saved_rect{};
};

// Palette entries as RGBA words; indices past the table draw black, as browsers do.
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

void draw(Canvas& c, const GifFrame& f) {
  const auto lut = rgba_words(f.palette);
  const uint32_t xe = c.w > f.left ? std::min(f.width, c.w - f.left) : 0;
  const uint32_t ye = c.h > f.top ? std::min(f.height, c.h - f.top) : 0;
  if (xe == 0) return;  // nothing of the frame lies on the canvas
  for (uint32_t y = 0; y < ye; ++y) {
    const uint8_t* src = &f.indices[size_t{y} * f.width];
    uint8_t* dst = c.at(f.left, f.top + y);
    for (uint32_t x = 0; x < xe; ++x)
      if (static_cast<int>(src[x]) != f.transparent) std::memcpy(dst + 4 * x, &lut[src[x]], 4);
  }
}

// The colour table a recompressed frame is written with, and where each source index goes.
// Only colours that pixels use are kept (fewer entries, fewer bits per code); below
// kPaletteReductionBelow they are also merged down to fewer colours. One slot may be added as
// the transparent index.
struct OutputTable {
  std::vector<PaletteColor> colors;
  std::array<uint8_t, 256> map{};  // source index -> output index (for used indices)
  int transparent = -1;
};

PaletteColor source_color(const std::vector<PaletteColor>& table, unsigned i) {
  return i < table.size() ? table[i] : PaletteColor{0, 0, 0, 255};  // past the table: black
}

// `counts`: how often each source index is drawn (transparent pixels excluded). `want_slot`:
// add a transparent slot when one fits without a wider code (or always, when `need_slot`).
Result<OutputTable> build_table(const std::vector<PaletteColor>& source,
                                const std::array<uint64_t, 256>& counts, int max_colors,
                                bool need_slot, bool want_slot) {
  OutputTable t;
  std::vector<unsigned> used;
  for (unsigned i = 0; i < 256; ++i)
    if (counts[i]) used.push_back(i);
  const int limit = std::min(need_slot ? 255 : 256, max_colors);
  if (static_cast<int>(used.size()) > limit) {
    std::vector<WeightedColor> entries;
    for (unsigned i : used) {
      PaletteColor c = source_color(source, i);
      c.a = 255;
      entries.push_back({c, static_cast<uint32_t>(std::min<uint64_t>(counts[i], 1u << 30))});
    }
    auto reduced = quantize_histogram(entries, limit);
    if (!reduced) return reduced.error();
    t.colors = std::move(*reduced);
    for (auto& c : t.colors) c.a = 255;
    for (unsigned i : used) {
      const PaletteColor sc = source_color(source, i);
      const uint8_t c[3] = {sc.r, sc.g, sc.b};
      uint32_t best = UINT32_MAX;
      for (size_t k = 0; k < t.colors.size(); ++k) {
        const uint8_t d[3] = {t.colors[k].r, t.colors[k].g, t.colors[k].b};
        const uint32_t e = color_distance(c, d);
        if (e < best) best = e, t.map[i] = static_cast<uint8_t>(k);
      }
    }
  } else {
    for (unsigned i : used) {
      t.map[i] = static_cast<uint8_t>(t.colors.size());
      t.colors.push_back(source_color(source, i));
    }
  }
  if (t.colors.empty()) t.colors.push_back({0, 0, 0, 255});
  const bool fits = t.colors.size() < 256 &&
                    pad_palette(t.colors).size() ==
                        pad_palette(std::vector<PaletteColor>(t.colors.size() + 1)).size();
  if (t.colors.size() < 256 && (need_slot || (want_slot && fits))) {
    t.transparent = static_cast<int>(t.colors.size());
    t.colors.push_back({0, 0, 0, 255});
  }
  return t;
}

int palette_limit(uint32_t q) {
  if (q >= kPaletteReductionBelow) return 256;
  return std::clamp(static_cast<int>(256.0 * q / kPaletteReductionBelow), 8, 256);
}

// The reader after the first frame, and the canvas: the logical screen, or the first frame's
// extent when the screen is empty.
struct FirstFrame {
  std::unique_ptr<GifReader> reader;
  GifFrame frame;
  uint32_t width = 0, height = 0;
};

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
  if (out.width == 0 || out.height == 0) {
    out.width = out.frame.left + out.frame.width;
    out.height = out.frame.top + out.frame.height;
  }
  if (exceeds_pixel_limit(out.width, out.height)) return pixel_limit_error();
  return out;
}

// What a first pass over the file tells: the frame count and the use of the global table.
struct GifSurvey {
  size_t frames = 0;
  std::array<uint64_t, 256> global_counts{};
  bool global_transparency = false;
};

Result<GifSurvey> survey(std::span<const uint8_t> data) {
  GifSurvey s;
  auto reader = GifReader::open(data);
  if (!reader) return reader.error();
  GifFrame f;
  for (;;) {
    auto more = (*reader)->next(f);
    if (!more) return more.error();
    if (!*more) break;
    ++s.frames;
    if (f.local_palette) continue;
    for (uint8_t i : f.indices) {
      if (static_cast<int>(i) == f.transparent)
        s.global_transparency = true;
      else
        ++s.global_counts[i];
    }
  }
  return s;
}

}  // namespace

uint32_t gif_threshold(uint32_t quality) {
  const uint32_t q = clamp_quality(quality);
  if (q >= 100) return 0;
  const double e = (100.0 - q) * 0.3;  // allowed error per channel, roughly
  return static_cast<uint32_t>(std::lround(e * e * 9.0));
}

Result<std::vector<uint8_t>> recompress_gif(std::span<const uint8_t> data, uint32_t quality) {
  const uint32_t q = clamp_quality(quality);
  const uint32_t threshold = gif_threshold(q);
  try {
    auto first = open_first_frame(data);
    if (!first) return first.error();
    GifReader& reader = *first->reader;
    GifFrame& f = first->frame;
    uint32_t cw = first->width, ch = first->height;
    Result<bool> more = true;


    auto surveyed = survey(data);
    if (!surveyed) return surveyed.error();
    const GifSurvey& info = *surveyed;
    const bool animated = info.frames > 1;
    const std::vector<PaletteColor>& source_global = reader.global_palette();
    // The global table keeps only what frames drawing with it use (and a transparent slot when
    // they need one); a frame that cannot use it gets a local table.
    std::optional<OutputTable> global;
    if (!source_global.empty()) {
      auto t = build_table(source_global, info.global_counts, palette_limit(q),
                           info.global_transparency, animated);
      if (!t) return t.error();
      global = std::move(*t);
    }
    int background = 0;
    if (global && reader.background_index() >= 0 &&
        info.global_counts[static_cast<size_t>(reader.background_index()) & 0xFF])
      background = global->map[static_cast<size_t>(reader.background_index()) & 0xFF];

    GifWriter writer;
    if (auto s = writer.open(cw, ch,
                             global ? std::span<const PaletteColor>(global->colors)
                                    : std::span<const PaletteColor>(),
                             background, reader.loop_count());
        !s)
      return s.error();

    // What the source shows, and what our output shows, frame by frame.
    Canvas original, encoded;
    if (auto s = original.init(cw, ch); !s) return s.error();
    if (auto s = encoded.init(cw, ch); !s) return s.error();
    std::vector<uint8_t> wanted, beneath, indices, mapped;

    do {
      // The frame's table and indices.
      const int source_transparent = f.transparent;
      std::array<uint64_t, 256> counts{};
      bool has_transparency = false;
      for (uint8_t i : f.indices) {
        if (static_cast<int>(i) == source_transparent)
          has_transparency = true;
        else
          ++counts[i];
      }
      OutputTable own;
      const OutputTable* table = nullptr;
      bool local = true;
      if (!f.local_palette && global && (!has_transparency || global->transparent >= 0)) {
        table = &*global;
        local = false;
      } else {
        auto t = build_table(f.palette, counts, palette_limit(q), has_transparency, animated);
        if (!t) return t.error();
        own = std::move(*t);
        table = &own;
      }
      const int transparent = table->transparent;
      indices.resize(f.indices.size());
      for (size_t k = 0; k < f.indices.size(); ++k)
        indices[k] = static_cast<int>(f.indices[k]) == source_transparent
                         ? static_cast<uint8_t>(transparent)
                         : table->map[f.indices[k]];
      mapped = indices;  // before pixels that repeat the canvas are made transparent
      const std::vector<PaletteColor> padded = pad_palette(table->colors);

      if (f.disposal == 3) {
        original.save(f.left, f.top, f.width, f.height);
        encoded.save(f.left, f.top, f.width, f.height);
      }
      // Wanted colours (the source's composite) and what lies beneath in our output.
      const size_t n = size_t{f.width} * f.height;
      wanted.assign(n * 4, 0);
      beneath.assign(n * 4, 0);
      const auto lut = rgba_words(f.palette);
      const uint32_t xe = cw > f.left ? std::min(f.width, cw - f.left) : 0;
      for (uint32_t y = 0; y < f.height; ++y) {
        const size_t row = size_t{y} * f.width;
        const bool inside_row = f.top + y < ch && xe > 0;
        const uint8_t* orig = inside_row ? original.at(f.left, f.top + y) : nullptr;
        const uint8_t* enc = inside_row ? encoded.at(f.left, f.top + y) : nullptr;
        for (uint32_t x = 0; x < f.width; ++x) {
          const size_t i = row + x;
          const bool inside = inside_row && x < xe;
          uint8_t* w = &wanted[i * 4];
          uint8_t* below = &beneath[i * 4];
          if (static_cast<int>(f.indices[i]) == f.transparent) {
            if (inside) std::memcpy(w, orig + 4 * x, 4);
          } else {
            std::memcpy(w, &lut[f.indices[i]], 4);
          }
          if (inside) std::memcpy(below, enc + 4 * x, 4);
          // A pixel equal to what is already shown costs nothing as transparent.
          if (transparent >= 0 && w[3] == 255 && below[3] == 255 && std::memcmp(w, below, 3) == 0)
            indices[i] = static_cast<uint8_t>(transparent);
        }
      }

      // Shrink the frame to what it draws, unless its disposal clears its whole rectangle.
      uint32_t l = 0, t = 0, r = f.width, b = f.height;
      if (transparent >= 0 && f.disposal != 2 && n > 0) {
        uint32_t minx = f.width, miny = f.height, maxx = 0, maxy = 0;
        for (uint32_t y = 0; y < f.height; ++y)
          for (uint32_t x = 0; x < f.width; ++x)
            if (indices[size_t{y} * f.width + x] != transparent) {
              minx = std::min(minx, x), maxx = std::max(maxx, x);
              miny = std::min(miny, y), maxy = std::max(maxy, y);
            }
        if (minx > maxx) minx = maxx = miny = maxy = 0;  // nothing drawn: keep one pixel
        l = minx, t = miny, r = maxx + 1, b = maxy + 1;
      }
      const uint32_t ow = r - l, oh = b - t;
      std::vector<uint8_t> out_idx(size_t{ow} * oh), out_want(out_idx.size() * 4),
          out_below(out_idx.size() * 4), out_plain(out_idx.size());
      for (uint32_t y = 0; y < oh && ow > 0; ++y) {  // a frame may have no pixels at all
        const size_t src = size_t{t + y} * f.width + l;
        std::memcpy(&out_idx[size_t{y} * ow], &indices[src], ow);
        std::memcpy(&out_plain[size_t{y} * ow], &mapped[src], ow);
        std::memcpy(&out_want[size_t{y} * ow * 4], &wanted[src * 4], size_t{ow} * 4);
        std::memcpy(&out_below[size_t{y} * ow * 4], &beneath[src * 4], size_t{ow} * 4);
      }

      GifFrameOut out;
      out.left = f.left + l;
      out.top = f.top + t;
      out.width = ow;
      out.height = oh;
      if (local) out.local_palette = table->colors;
      out.transparent = transparent;
      out.disposal = f.disposal;
      out.delay_cs = f.delay_cs;
      out.user_input = f.user_input;
      out.write_control = f.has_control || transparent >= 0;
      out.indices = out_idx;
      out.wanted = out_want;
      out.canvas = out_below;
      out.threshold = threshold;
      // Transparent pixels scattered through changing content break LZW strings: where the
      // frame with them codes larger than the frame without, write it without.
      std::vector<uint8_t> data;
      if (transparent >= 0 && out_plain != out_idx) {
        const int code_size = lzw_code_size(padded.size());
        const LzwModel model{padded, transparent, out_want, out_below, threshold};
        data = lzw_encode(out_idx, code_size, model);
        std::vector<uint8_t> plain = lzw_encode(out_plain, code_size, model);
        if (plain.size() < data.size()) {
          data = std::move(plain);
          out_idx = std::move(out_plain);
        }
        out.indices = out_idx;
        out.encoded = data;
      }
      if (auto s = writer.add(out); !s) return s.error();

      // Follow both pictures: the source as it was, our output as it was written.
      draw(original, f);
      GifFrame written;
      written.left = out.left, written.top = out.top, written.width = ow, written.height = oh;
      written.palette = padded;
      written.transparent = transparent;
      written.indices = std::move(out_idx);
      draw(encoded, written);
      if (f.disposal == 2) {
        original.clear(f.left, f.top, f.width, f.height);
        encoded.clear(f.left, f.top, f.width, f.height);
      } else if (f.disposal == 3) {
        original.restore();
        encoded.restore();
      }
      more = reader.next(f);
      if (!more) return more.error();
    } while (*more);
    return writer.finish();
  } catch (const std::bad_alloc&) {
    return Error{"Failed to encode GIF: not enough memory", kEncodeFailed};
  }
}

Status decode_gif_animation(std::span<const uint8_t> data, FrameSink& sink) {
  try {
    auto first = open_first_frame(data);
    if (!first) return first.error();
    GifReader& reader = *first->reader;
    GifFrame& f = first->frame;
    uint32_t cw = first->width, ch = first->height;
    Result<bool> more = true;
    Canvas canvas;
    if (auto s = canvas.init(cw, ch); !s) return s;
    AnimationInfo info;
    info.width = cw;
    info.height = ch;
    // NETSCAPE2.0 counts repeats after the first play (browsers play n + 1 times).
    const int loops = reader.loop_count();
    info.loop_count = loops < 0 ? 1 : loops == 0 ? 0 : loops + 1;
    if (auto s = sink.begin(info); !s) return s;
    do {
      if (f.disposal == 3) canvas.save(f.left, f.top, f.width, f.height);
      draw(canvas, f);
      const uint32_t ms = f.delay_cs <= 1 ? 100 : f.delay_cs * 10;
      if (auto s = sink.frame(canvas.px, ms); !s) return s;
      if (sink.satisfied()) return {};
      if (f.disposal == 2)
        canvas.clear(f.left, f.top, f.width, f.height);
      else if (f.disposal == 3)
        canvas.restore();
      more = reader.next(f);
      if (!more) return more.error();
    } while (*more);
    return {};
  } catch (const std::bad_alloc&) {
    return Error{"Failed to decode GIF: not enough memory", kDecodeFailed};
  }
}

Result<Picture> decode_gif(std::span<const uint8_t> data) {
  struct First final : FrameSink {
    Picture pic;
    bool got = false;
    Status begin(const AnimationInfo& info) override {
      auto r = make_raster(info.width, info.height, PixelFormat::Rgba);
      if (!r) return r.error();
      pic.raster = std::move(*r);
      return {};
    }
    Status frame(std::span<const uint8_t> rgba, uint32_t) override {
      std::memcpy(pic.raster.pixels.data(), rgba.data(), pic.raster.pixels.size());
      got = true;
      return {};
    }
    bool satisfied() const override { return got; }
  } first;
  if (auto s = decode_gif_animation(data, first); !s) return s.error();
  return std::move(first.pic);
}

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
  Canvas canvas;                  // what our output shows beneath the pending frame
  std::vector<uint8_t> previous;  // the previous source frame (alpha cut at half)
  PendingFrame pending;
  uint64_t elapsed_ms = 0;
  bool opened = false;

  // Whether a pixel shows colour once the pending frame is drawn.
  bool opaque_after_pending(uint32_t x, uint32_t y) {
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
    draw(canvas, written);
    if (p.disposal == 2) canvas.clear(p.left, p.top, p.width, p.height);
    p = PendingFrame{};
    return {};
  }
};

GifAnimationWriter::GifAnimationWriter(uint32_t quality) : s_(std::make_unique<State>()) {
  s_->quality = clamp_quality(quality);
}
GifAnimationWriter::~GifAnimationWriter() = default;

Status GifAnimationWriter::begin(const AnimationInfo& info) {
  s_->info = info;
  return s_->canvas.init(info.width, info.height);
}

Status GifAnimationWriter::frame(std::span<const uint8_t> rgba, uint32_t duration_ms) {
  State& s = *s_;
  const uint32_t w = s.info.width, h = s.info.height;
  const size_t n = size_t{w} * h;
  if (rgba.size() < n * 4) return Error{"Failed to encode GIF: short frame", kEncodeFailed};
  try {
    if (!s.opened) {
      // One play needs no loop extension; NETSCAPE2.0 counts the repeats after the first.
      const int plays = s.info.loop_count;
      const int loops = plays == 1 ? -1 : plays <= 0 ? 0 : std::min(plays - 1, 65535);
      if (auto st = s.writer.open(w, h, {}, 0, loops); !st) return st;
      s.opened = true;
    }
    // GIF has one transparent colour and no partial alpha: cut at half.
    std::vector<uint8_t> want(rgba.begin(), rgba.begin() + n * 4);
    for (size_t i = 0; i < n; ++i) {
      uint8_t* p = &want[i * 4];
      if (p[3] < 128)
        std::memset(p, 0, 4);
      else
        p[3] = 255;
    }
    // Holes over colour drawn before: the pending frame must clear them as it is disposed.
    if (s.pending.valid) {
      uint32_t hl = w, ht = h, hr = 0, hb = 0;
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
          if (want[(size_t{y} * w + x) * 4 + 3] == 0 && s.opaque_after_pending(x, y)) {
            hl = std::min(hl, x), hr = std::max(hr, x + 1);
            ht = std::min(ht, y), hb = std::max(hb, y + 1);
          }
      if (hl < hr) {
        s.grow_pending(hl, ht, hr, hb);
        s.pending.disposal = 2;
      }
      if (auto st = s.flush_pending(); !st) return st;
    }
    // Pixels already shown right are left to show through; only the rest is quantised.
    std::vector<uint8_t> input = want;
    std::vector<bool> same(n, false);
    const bool have_previous = !s.previous.empty();
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* c = &s.canvas.px[i * 4];
      const uint8_t* p = &want[i * 4];
      same[i] = (p[3] == 0 && c[3] == 0) || (p[3] == 255 && c[3] == 255 && have_previous &&
                                             std::memcmp(p, &s.previous[i * 4], 4) == 0);
      if (same[i]) std::memset(&input[i * 4], 0, 4);
    }

    QuantizeOptions qo;
    qo.min_quality = 0;
    qo.max_quality = static_cast<int>(s.quality);
    qo.max_colors = 255;  // room for a transparent entry
    qo.dithering = s.quality >= 90 ? 1.0f : 0.5f;
    auto quant = quantize(input, w, h, qo);
    if (!quant) return quant.error();
    PendingFrame& f = s.pending;
    f = PendingFrame{};
    f.palette = std::move(quant->palette);
    const std::vector<uint8_t> indices = std::move(quant->indices);
    for (size_t k = 0; k < f.palette.size(); ++k)
      if (f.palette[k].a < 128) f.transparent = static_cast<int>(k);
    if (f.transparent < 0) {
      f.transparent = static_cast<int>(f.palette.size());
      f.palette.push_back({0, 0, 0, 0});
    }
    for (auto& c : f.palette) c.a = 255;

    uint32_t minx = w, miny = h, maxx = 0, maxy = 0;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        if (!same[size_t{y} * w + x]) {
          minx = std::min(minx, x), maxx = std::max(maxx, x);
          miny = std::min(miny, y), maxy = std::max(maxy, y);
        }
    if (minx > maxx) minx = maxx = miny = maxy = 0;  // nothing changed: one pixel keeps the time
    f.left = minx, f.top = miny, f.width = maxx - minx + 1, f.height = maxy - miny + 1;
    f.indices.resize(size_t{f.width} * f.height);
    f.wanted.resize(f.indices.size() * 4);
    f.below.resize(f.indices.size() * 4);
    for (uint32_t y = 0; y < f.height; ++y)
      for (uint32_t x = 0; x < f.width; ++x) {
        const size_t src = size_t{f.top + y} * w + f.left + x, dst = size_t{y} * f.width + x;
        f.indices[dst] = same[src] ? static_cast<uint8_t>(f.transparent) : indices[src];
        std::memcpy(&f.wanted[dst * 4], &want[src * 4], 4);
        std::memcpy(&f.below[dst * 4], &s.canvas.px[src * 4], 4);
      }
    // Whole hundredths, rounded on the running total so long animations keep their length.
    const uint64_t start_cs = (s.elapsed_ms + 5) / 10;
    s.elapsed_ms += duration_ms;
    const uint64_t end_cs = (s.elapsed_ms + 5) / 10;
    // Browsers play 0 and 1 hundredths as 100 ms; 2 is the shortest delay that is honoured.
    f.delay_cs = static_cast<uint32_t>(std::clamp<uint64_t>(end_cs - start_cs, 2, 65535));
    f.disposal = 1;
    f.valid = true;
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
