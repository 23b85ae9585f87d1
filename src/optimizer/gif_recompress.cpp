// recompress_gif: every frame rewritten with the smallest colour table it needs, reduced to what
// changed, and coded by the lossy LZW coder, while keeping its timing, disposal and transparency
// and the loop count.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "optimizer/gif_canvas.h"
#include "optimizer/gif_codec.h"
#include "optimizer/gif_lzw.h"
#include "optimizer/gif_reader.h"
#include "optimizer/gif_writer.h"
#include "optimizer/quantizer.h"

namespace optimizer {

namespace {

// Below this quality the palettes of a recompressed GIF shrink as well.
constexpr uint32_t kPaletteReductionBelow = 50;

int palette_limit(uint32_t quality) {
  if (quality >= kPaletteReductionBelow) return 256;
  return std::clamp(static_cast<int>(256.0 * quality / kPaletteReductionBelow), 8, 256);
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

// One recompression: the output's tables and writer, and the two pictures it follows frame by
// frame, what the source shows and what the output shows.
class Recompression {
 public:
  Recompression(uint32_t quality, bool animated)
      : max_colors_(palette_limit(quality)),
        threshold_(gif_threshold(quality)),
        animated_(animated) {}

  // The global table and background, the screen and both canvases.
  Status start(const GifReader& reader, const GifSurvey& survey, uint32_t width, uint32_t height);
  Status add(const GifFrame& frame);
  Result<std::vector<uint8_t>> finish() { return writer_.finish(); }

 private:
  Result<std::optional<OutputTable>> own_table(const GifFrame& frame) const;
  void map_indices(const GifFrame& frame, const OutputTable& table);
  void compose(const GifFrame& frame);
  void hide_repeats(int transparent);
  Status write(const GifFrame& frame, const OutputTable& table, bool local);

  const int max_colors_;
  const uint32_t threshold_;
  const bool animated_;
  std::optional<OutputTable> global_;
  GifWriter writer_;
  GifCanvas original_, encoded_;
  // The current frame, reused from frame to frame: its indices in the output table (`mapped_`),
  // the same with pixels that repeat our output made transparent (`indices_`), the colours the
  // source shows once it is drawn (`wanted_`) and what our output shows beneath it (`beneath_`).
  std::vector<uint8_t> mapped_, indices_, wanted_, beneath_;
};

Status Recompression::start(const GifReader& reader, const GifSurvey& survey, uint32_t width,
                            uint32_t height) {
  // The global table keeps only what frames drawing with it use (and a transparent slot when
  // they need one); a frame that cannot use it gets a local table.
  const std::vector<PaletteColor>& source_global = reader.global_palette();
  if (!source_global.empty()) {
    auto table = build_table(source_global, survey.global_counts, max_colors_,
                             survey.global_transparency, animated_);
    if (!table) return table.error();
    global_ = std::move(*table);
  }
  int background = 0;
  const int source_background = reader.background_index();
  if (global_ && source_background >= 0 &&
      survey.global_counts[static_cast<size_t>(source_background) & 0xFF])
    background = global_->map[static_cast<size_t>(source_background) & 0xFF];
  const auto global_colors =
      global_ ? std::span<const PaletteColor>(global_->colors) : std::span<const PaletteColor>();
  if (auto s = writer_.open(width, height, global_colors, background, reader.loop_count()); !s)
    return s;
  if (auto s = original_.init(width, height); !s) return s;
  return encoded_.init(width, height);
}

// The frame's own table, or none when it draws with the global table and that has the
// transparent slot the frame needs.
Result<std::optional<OutputTable>> Recompression::own_table(const GifFrame& frame) const {
  std::array<uint64_t, 256> counts{};
  bool has_transparency = false;
  for (uint8_t i : frame.indices) {
    if (static_cast<int>(i) == frame.transparent)
      has_transparency = true;
    else
      ++counts[i];
  }
  if (!frame.local_palette && global_ && (!has_transparency || global_->transparent >= 0))
    return std::optional<OutputTable>();
  auto table = build_table(frame.palette, counts, max_colors_, has_transparency, animated_);
  if (!table) return table.error();
  return std::optional<OutputTable>(std::move(*table));
}

void Recompression::map_indices(const GifFrame& frame, const OutputTable& table) {
  mapped_.resize(frame.indices.size());
  for (size_t k = 0; k < frame.indices.size(); ++k)
    mapped_[k] = static_cast<int>(frame.indices[k]) == frame.transparent
                     ? static_cast<uint8_t>(table.transparent)
                     : table.map[frame.indices[k]];
}

// wanted_ and beneath_ for every pixel of the frame; pixels off the canvas stay transparent.
void Recompression::compose(const GifFrame& frame) {
  const size_t pixels = size_t{frame.width} * frame.height;
  wanted_.assign(pixels * 4, 0);
  beneath_.assign(pixels * 4, 0);
  const auto lut = rgba_words(frame.palette);
  const uint32_t visible_width =
      original_.w > frame.left ? std::min(frame.width, original_.w - frame.left) : 0;
  for (uint32_t y = 0; y < frame.height; ++y) {
    const size_t row = size_t{y} * frame.width;
    const bool row_visible = frame.top + y < original_.h && visible_width > 0;
    const uint8_t* shown = row_visible ? original_.at(frame.left, frame.top + y) : nullptr;
    const uint8_t* ours = row_visible ? encoded_.at(frame.left, frame.top + y) : nullptr;
    for (uint32_t x = 0; x < frame.width; ++x) {
      const size_t i = row + x;
      const bool visible = row_visible && x < visible_width;
      uint8_t* wanted = &wanted_[i * 4];
      if (static_cast<int>(frame.indices[i]) == frame.transparent) {
        if (visible) std::memcpy(wanted, shown + 4 * x, 4);
      } else {
        std::memcpy(wanted, &lut[frame.indices[i]], 4);
      }
      if (visible) std::memcpy(&beneath_[i * 4], ours + 4 * x, 4);
    }
  }
}

// A pixel equal to what our output already shows costs nothing as transparent.
void Recompression::hide_repeats(int transparent) {
  indices_ = mapped_;
  if (transparent < 0) return;
  for (size_t i = 0; i < indices_.size(); ++i) {
    const uint8_t* wanted = &wanted_[i * 4];
    const uint8_t* below = &beneath_[i * 4];
    if (wanted[3] == 255 && below[3] == 255 && std::memcmp(wanted, below, 3) == 0)
      indices_[i] = static_cast<uint8_t>(transparent);
  }
}

Status Recompression::add(const GifFrame& frame) {
  auto own = own_table(frame);
  if (!own) return own.error();
  const bool local = own->has_value();
  const OutputTable& table = local ? **own : *global_;
  map_indices(frame, table);
  keep_for_disposal(original_, frame);
  keep_for_disposal(encoded_, frame);
  compose(frame);
  hide_repeats(table.transparent);
  if (auto s = write(frame, table, local); !s) return s;
  draw_frame(original_, frame);
  dispose(original_, frame);
  dispose(encoded_, frame);
  return {};
}

// Writes the part of the frame that draws, and draws what was written on our output's canvas.
Status Recompression::write(const GifFrame& frame, const OutputTable& table, bool local) {
  const int transparent = table.transparent;
  // Shrink the frame to what it draws, unless its disposal clears its whole rectangle.
  PixelRect part{0, 0, frame.width, frame.height};
  if (transparent >= 0 && frame.disposal != 2 && size_t{frame.width} * frame.height > 0) {
    part = bounding_box(frame.width, frame.height, [&](uint32_t x, uint32_t y) {
             return indices_[size_t{y} * frame.width + x] != transparent;
           }).value_or(PixelRect{0, 0, 1, 1});  // nothing drawn: keep one pixel
  }
  std::vector<uint8_t> indices = crop(indices_, frame.width, 1, part);
  std::vector<uint8_t> plain = crop(mapped_, frame.width, 1, part);
  const std::vector<uint8_t> wanted = crop(wanted_, frame.width, 4, part);
  const std::vector<uint8_t> below = crop(beneath_, frame.width, 4, part);
  const std::vector<PaletteColor> padded = pad_palette(table.colors);

  GifFrameOut out;
  out.left = frame.left + part.left;
  out.top = frame.top + part.top;
  out.width = part.width;
  out.height = part.height;
  if (local) out.local_palette = table.colors;
  out.transparent = transparent;
  out.disposal = frame.disposal;
  out.delay_cs = frame.delay_cs;
  out.user_input = frame.user_input;
  out.write_control = frame.has_control || transparent >= 0;
  out.indices = indices;
  out.wanted = wanted;
  out.canvas = below;
  out.threshold = threshold_;
  // Transparent pixels scattered through changing content break LZW strings: where the frame
  // with them codes larger than the frame without, write it without.
  std::vector<uint8_t> encoded;
  if (transparent >= 0 && plain != indices) {
    const int code_size = lzw_code_size(padded.size());
    const LzwModel model{padded, transparent, wanted, below, threshold_};
    encoded = lzw_encode(indices, code_size, model);
    std::vector<uint8_t> plain_encoded = lzw_encode(plain, code_size, model);
    if (plain_encoded.size() < encoded.size()) {
      encoded = std::move(plain_encoded);
      indices = std::move(plain);
    }
    out.indices = indices;
    out.encoded = encoded;
  }
  if (auto s = writer_.add(out); !s) return s;

  GifFrame written;
  written.left = out.left, written.top = out.top;
  written.width = out.width, written.height = out.height;
  written.palette = padded;
  written.transparent = transparent;
  written.indices = std::move(indices);
  draw_frame(encoded_, written);
  return {};
}

}  // namespace

uint32_t gif_threshold(uint32_t quality) {
  const uint32_t q = clamp_gif_quality(quality);
  if (q >= 100) return 0;
  const double e = (100.0 - q) * 0.3;  // allowed error per channel, roughly
  return static_cast<uint32_t>(std::lround(e * e * 9.0));
}

Result<std::vector<uint8_t>> recompress_gif(std::span<const uint8_t> data, uint32_t quality) {
  try {
    if (auto s = check_whole_animation(data); !s) return s.error();
    auto first = open_first_frame(data);
    if (!first) return first.error();
    auto surveyed = survey(data);
    if (!surveyed) return surveyed.error();
    Recompression job(clamp_gif_quality(quality), surveyed->frames > 1);
    if (auto s = job.start(*first->reader, *surveyed, first->width, first->height); !s)
      return s.error();
    GifFrame& frame = first->frame;
    for (;;) {
      if (auto s = job.add(frame); !s) return s.error();
      auto more = first->reader->next(frame);
      if (!more) return more.error();
      if (!*more) return job.finish();
    }
  } catch (const std::bad_alloc&) {
    return Error{"Failed to encode GIF: not enough memory", kEncodeFailed};
  }
}

}  // namespace optimizer
