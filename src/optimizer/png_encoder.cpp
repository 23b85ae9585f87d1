/*
 * Encodes PNGs losslessly, either from RGBA (8- or 16-bit samples) or from palette indices.
 * encode_png_lossless first narrows 16-bit data whose samples fit in 8 bits. It then finds which
 * colour models the ICC profile allows and builds candidate layouts: a palette, gray at the
 * smallest exact depth, and RGB or RGBA with an optional colour key. Each candidate is packed into
 * raw scanlines. encode_best filters every candidate under the strategies the optimisation level
 * allows, deflates each trial and keeps the smallest. It deflates the winner again at the final
 * level, and assemble writes the chunks around it. encode_png_indexed reorders a caller's palette
 * and goes through the same encode_best.
 */
#include "optimizer/png_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <numeric>
#include <optional>
#include <string>

#include "optimizer/deflate.h"
#include "optimizer/metadata.h"

namespace optimizer {

namespace {

// The values are PNG's IHDR colour type codes, written into the header as they stand.
enum ColorType : uint8_t { kGray = 0, kRgb = 2, kPalette = 3, kGrayAlpha = 4, kRgba = 6 };

// One way to store the image.
struct Layout {
  uint8_t type = kRgba;
  uint8_t depth = 8;
  std::vector<PaletteColor> palette;           // kPalette
  std::optional<std::array<uint16_t, 3>> key;  // tRNS colour key for kGray / kRgb

  unsigned channels() const {
    switch (type) {
      case kGray:
      case kPalette:
        return 1;
      case kGrayAlpha:
        return 2;
      case kRgb:
        return 3;
      default:
        return 4;
    }
  }
  // Bytes per packed row, rounded up; for example, 10 pixels of a 4-bit palette take (10 x 1 x 4 +
  // 7) / 8 = 5 bytes.
  size_t stride(uint32_t w) const { return (size_t{w} * channels() * depth + 7) / 8; }
  // The byte distance the Sub, Average and Paeth filters look back: 8 for RGBA16, 3 for RGB8, and
  // 1 for any depth below 8.
  size_t filter_bpp() const { return std::max<size_t>(1, channels() * depth / 8); }
};

// None to Paeth keep PNG's filter type numbers 0 to 4, which apply_filters writes as the row's
// filter byte; MinSum picks one of them per row.
enum class Filter { None, Sub, Up, Average, Paeth, MinSum };

// Big-endian, as every PNG integer is.
void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

// The CRC covers the type and the data but not the length.
void chunk(std::vector<uint8_t>& out, const char type[4], std::span<const uint8_t> data) {
  put32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, crc32({out.data() + start, out.size() - start}));
}

// Ties go to a, then to b, as PNG's predictor defines.
inline uint8_t paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Bytes left of the row start count as 0, and subtraction wraps modulo 256. Average sums as int
// before halving, so 200 + 200 gives 200. Any f above 3 runs Paeth.
void filter_row(int f, const uint8_t* cur, const uint8_t* prev, uint8_t* out, size_t n,
                size_t bpp) {
  switch (f) {
    case 0:
      std::memcpy(out, cur, n);
      return;
    case 1:
      for (size_t i = 0; i < n; ++i) out[i] = cur[i] - (i >= bpp ? cur[i - bpp] : 0);
      return;
    case 2:
      for (size_t i = 0; i < n; ++i) out[i] = cur[i] - prev[i];
      return;
    case 3:
      for (size_t i = 0; i < n; ++i)
        out[i] = cur[i] - static_cast<uint8_t>(((i >= bpp ? cur[i - bpp] : 0) + prev[i]) / 2);
      return;
    default:
      for (size_t i = 0; i < n; ++i)
        out[i] = cur[i] - paeth(i >= bpp ? cur[i - bpp] : 0, prev[i], i >= bpp ? prev[i - bpp] : 0);
      return;
  }
}

// Filtered scanlines (filter byte + data per row) under one strategy.
std::vector<uint8_t> apply_filters(const std::vector<uint8_t>& raw, size_t stride, uint32_t h,
                                   size_t bpp, Filter strategy) {
  // Each row gets one filter byte in front of its data; the first row is filtered against a row of
  // zeros.
  std::vector<uint8_t> out(size_t{h} * (stride + 1));
  std::vector<uint8_t> zero(stride, 0), trial(stride);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* cur = raw.data() + y * stride;
    const uint8_t* prev = y ? cur - stride : zero.data();
    uint8_t* dst = out.data() + y * (stride + 1);
    int f = static_cast<int>(strategy);
    // Bytes are read as signed, so 250 counts as 6. Only a strictly smaller sum replaces the
    // current choice, so ties keep the lower filter number.
    if (strategy == Filter::MinSum) {
      // The usual heuristic: the filter whose output, read as signed bytes, sums smallest.
      uint64_t best = UINT64_MAX;
      for (int t = 0; t < 5; ++t) {
        filter_row(t, cur, prev, trial.data(), stride, bpp);
        uint64_t sum = 0;
        for (uint8_t b : trial) sum += b < 128 ? b : 256 - b;
        if (sum < best) best = sum, f = t;
      }
    }
    dst[0] = static_cast<uint8_t>(f);
    filter_row(f, cur, prev, dst + 1, stride, bpp);
  }
  return out;
}

// Facts from one pass over 8-bit RGBA that decide which layouts are worth trying.
struct Analysis {
  bool opaque = true;
  bool gray = true;
  bool binary_alpha = true;                    // every alpha is 0 or the maximum
  std::optional<std::array<uint16_t, 3>> key;  // the one colour of all transparent pixels
  // Set only when alpha is binary, every transparent pixel has one colour, and no opaque pixel has
  // that colour.
  bool key_usable = false;
  std::vector<std::pair<uint32_t, uint32_t>> colors;  // RGBA -> count, when at most 256
  bool few_colors = false;
  uint8_t gray_depth = 8;  // smallest depth holding every gray value exactly (8-bit input)
};

// R sits in the top byte, so ordering packed values orders by R, G, B, then A.
inline uint32_t pack_rgba(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Palette counting with an open-addressed table; stops at the 257th colour.
class ColorCounter {
 public:
  // A multiplicative hash whose top 10 bits of the wrapped 32-bit product index the 1024 slots,
  // with linear probing. The table never holds more than 256 keys, so probing always finds a free
  // slot. Once the 257th distinct colour arrives, every later call returns false.
  bool add(uint32_t c) {
    if (full_) return false;
    size_t i = (c * 2654435761u) >> 22;  // 10 bits
    while (used_[i]) {
      if (keys_[i] == c) {
        ++counts_[i];
        return true;
      }
      i = (i + 1) & 1023;
    }
    if (n_ == 256) {
      full_ = true;
      return false;
    }
    used_[i] = true, keys_[i] = c, counts_[i] = 1, ++n_;
    return true;
  }
  bool full() const { return full_; }
  // Returns the entries in slot order, not sorted.
  std::vector<std::pair<uint32_t, uint32_t>> items() const {
    std::vector<std::pair<uint32_t, uint32_t>> v;
    for (size_t i = 0; i < 1024; ++i)
      if (used_[i]) v.emplace_back(keys_[i], counts_[i]);
    return v;
  }

 private:
  std::array<bool, 1024> used_{};
  std::array<uint32_t, 1024> keys_{};
  std::array<uint32_t, 1024> counts_{};
  size_t n_ = 0;
  bool full_ = false;
};

// Gray values divisible by 17 fit 4 bits (0, 17, ..., 255), those divisible by 85 fit 2 bits, and
// only 0 and 255 fit 1 bit. Transparent pixels count too.
Analysis analyse8(std::span<const uint8_t> rgba) {
  Analysis a;
  ColorCounter counter;
  bool have_key = false, key_conflict = false;
  std::array<uint8_t, 3> key{};
  bool d4 = true, d2 = true, d1 = true;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const uint8_t* p = &rgba[i];
    if (p[3] != 255) a.opaque = false;
    if (p[3] != 0 && p[3] != 255) a.binary_alpha = false;
    if (p[0] != p[1] || p[0] != p[2]) a.gray = false;
    if (a.gray) {
      d4 = d4 && p[0] % 17 == 0;
      d2 = d2 && p[0] % 85 == 0;
      d1 = d1 && p[0] % 255 == 0;
    }
    if (p[3] == 0) {
      if (!have_key) {
        have_key = true, key = {p[0], p[1], p[2]};
      } else if (key[0] != p[0] || key[1] != p[1] || key[2] != p[2]) {
        key_conflict = true;
      }
    }
    counter.add(pack_rgba(p));
  }
  // The second pass runs only when a single key colour and binary alpha survived the first.
  if (have_key && !key_conflict && a.binary_alpha) {
    // The key must not also be the colour of an opaque pixel.
    bool clash = false;
    for (size_t i = 0; i + 3 < rgba.size() && !clash; i += 4)
      clash =
          rgba[i + 3] == 255 && rgba[i] == key[0] && rgba[i + 1] == key[1] && rgba[i + 2] == key[2];
    if (!clash) {
      a.key = std::array<uint16_t, 3>{key[0], key[1], key[2]};
      a.key_usable = true;
    }
  }
  a.few_colors = !counter.full();
  if (a.few_colors) a.colors = counter.items();
  // Example: a gray image of only 0 and 85 fails d1 but passes d2, so gray_depth is 2.
  a.gray_depth = d1 ? 1 : d2 ? 2 : d4 ? 4 : 8;
  return a;
}

// Packs the pixels into raw scanlines of `layout`.
std::vector<uint8_t> pack8(std::span<const uint8_t> rgba, uint32_t w, uint32_t h,
                           const Layout& layout, std::span<const uint8_t> indices = {}) {
  const size_t stride = layout.stride(w);
  // Zero-filled because sub-byte depths OR each sample into its byte.
  std::vector<uint8_t> raw(stride * h, 0);
  std::vector<uint8_t> lookup_idx;
  std::vector<std::pair<uint32_t, uint8_t>> lookup;
  // Without given indices, each pixel finds its entry by binary search over the palette sorted by
  // packed colour. This relies on every pixel colour being in the palette, as in a palette built
  // from analyse8's counts.
  if (layout.type == kPalette && indices.empty()) {
    for (size_t i = 0; i < layout.palette.size(); ++i) {
      const auto& c = layout.palette[i];
      lookup.emplace_back(uint32_t{c.r} << 24 | uint32_t{c.g} << 16 | uint32_t{c.b} << 8 | c.a,
                          static_cast<uint8_t>(i));
    }
    std::sort(lookup.begin(), lookup.end());
  }
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* dst = raw.data() + y * stride;
    for (uint32_t x = 0; x < w; ++x) {
      const size_t i = size_t{y} * w + x;
      const uint8_t* p = rgba.empty() ? nullptr : &rgba[i * 4];
      switch (layout.type) {
        case kPalette:
        case kGray: {
          unsigned v;
          if (layout.type == kPalette) {
            if (!indices.empty()) {
              v = indices[i];
            } else {
              auto it = std::lower_bound(lookup.begin(), lookup.end(),
                                         std::make_pair(pack_rgba(p), uint8_t{0}));
              v = it->second;
            }
          } else {
            // Exact because analyse8 checked divisibility: at depth 4 the divisor is 17, so 34
            // becomes 2.
            v = p[0] / (255u / ((1u << layout.depth) - 1));
          }
          if (layout.depth == 8) {
            dst[x] = static_cast<uint8_t>(v);
          } else {
            const unsigned per = 8 / layout.depth;
            // The leftmost pixel takes the high bits: at depth 2, x = 1 shifts by 8 - 2 x 2 = 4.
            const unsigned shift = 8 - layout.depth * (x % per + 1);
            dst[x / per] |= static_cast<uint8_t>(v << shift);
          }
          break;
        }
        case kGrayAlpha:
          // Gray is taken from R; the analysis has shown R = G = B.
          dst[2 * x] = p[0], dst[2 * x + 1] = p[3];
          break;
        case kRgb:
          std::memcpy(dst + 3 * x, p, 3);
          break;
        default:
          std::memcpy(dst + 4 * x, p, 4);
          break;
      }
    }
  }
  return raw;
}

// Input samples are host-order 16-bit; output is big-endian as PNG needs. kMap picks the source
// channels: R for gray, R and A for gray+alpha, RGB, or all four.
std::vector<uint8_t> pack16(std::span<const uint8_t> rgba16, uint32_t w, uint32_t h,
                            const Layout& layout) {
  const size_t stride = layout.stride(w);
  std::vector<uint8_t> raw(stride * h);
  const unsigned ch = layout.channels();
  static constexpr unsigned kMap[5][4] = {{0}, {0, 3}, {0, 1, 2}, {0, 1, 2, 3}};
  const unsigned* map = kMap[ch == 1 ? 0 : ch == 2 ? 1 : ch == 3 ? 2 : 3];
  for (size_t i = 0; i < size_t{w} * h; ++i) {
    for (unsigned c = 0; c < ch; ++c) {
      uint16_t v;
      std::memcpy(&v, &rgba16[(i * 4 + map[c]) * 2], 2);
      raw[(i * ch + c) * 2] = static_cast<uint8_t>(v >> 8);
      raw[(i * ch + c) * 2 + 1] = static_cast<uint8_t>(v);
    }
  }
  return raw;
}

// Transparent entries first (tRNS then stops early), then by use, most used first.
std::vector<PaletteColor> order_palette(std::vector<std::pair<uint32_t, uint32_t>> colors) {
  std::sort(colors.begin(), colors.end(), [](const auto& x, const auto& y) {
    const bool xt = (x.first & 0xFF) != 255, yt = (y.first & 0xFF) != 255;
    if (xt != yt) return xt;
    // Equal counts fall back to the packed colour, so the order does not depend on hash slots.
    if (x.second != y.second) return x.second > y.second;
    return x.first < y.first;
  });
  std::vector<PaletteColor> p;
  for (auto [c, n] : colors)
    p.push_back({static_cast<uint8_t>(c >> 24), static_cast<uint8_t>(c >> 16),
                 static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
  return p;
}

// For example, 3 colours take 2 bits and 17 take 8.
uint8_t palette_depth(size_t n) { return n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8; }

struct Settings {
  std::vector<Filter> filters;
  int trial_level;  // deflate level for comparing candidates
  int final_level;
};

// Palette and sub-8-bit layouts default to no filter, others to MinSum. Level 0 deflates the
// result at 9, levels 1 and 2 at 12. Level 3 tries two or three strategies at trial level 7.
// Levels 4 and 5 try all six at 9, and level 6 at 12. Only level 0 changes the final level, and no
// level depends on the layout for it.
Settings settings_for(uint8_t level, const Layout& layout) {
  const bool low_depth = layout.type == kPalette || layout.depth < 8;
  Filter heuristic = low_depth ? Filter::None : Filter::MinSum;
  if (level <= 2) return {{heuristic}, 0, level == 0 ? 9 : 12};
  if (level == 3) {
    if (low_depth) return {{Filter::None, Filter::MinSum}, 7, 12};
    return {{Filter::MinSum, Filter::None, Filter::Paeth}, 7, 12};
  }
  return {{Filter::None, Filter::Sub, Filter::Up, Filter::Average, Filter::Paeth, Filter::MinSum},
          level >= 6 ? 12 : 9,
          12};
}

struct Candidate {
  Layout layout;
  std::vector<uint8_t> raw;
};

// Chunks go out as IHDR, then iCCP or sRGB, gAMA, cHRM, eXIf, PLTE and tRNS, the IDATs, and IEND.
// IHDR's compression, filter and interlace bytes are all 0.
Result<std::vector<uint8_t>> assemble(const Layout& layout, uint32_t w, uint32_t h,
                                      std::span<const uint8_t> idat, const PngEncodeOptions& o,
                                      bool keep_icc) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> d;
  put32(d, w);
  put32(d, h);
  d.push_back(layout.depth);
  d.push_back(layout.type);
  d.insert(d.end(), {0, 0, 0});
  chunk(out, "IHDR", d);
  if (keep_icc) {
    auto z = zlib_compress(o.icc, 12);
    if (!z) return z.error();
    // The profile is named "ICC Profile", then a null and compression method 0. When it is
    // written, any sRGB intent is left out.
    d.assign({'I', 'C', 'C', ' ', 'P', 'r', 'o', 'f', 'i', 'l', 'e', 0, 0});
    d.insert(d.end(), z->begin(), z->end());
    chunk(out, "iCCP", d);
  } else if (o.color.srgb_intent) {
    d.assign({*o.color.srgb_intent});
    chunk(out, "sRGB", d);
  }
  if (o.color.gamma) {
    d.clear();
    put32(d, *o.color.gamma);
    chunk(out, "gAMA", d);
  }
  if (o.color.chrm) {
    d.clear();
    for (uint32_t v : *o.color.chrm) put32(d, v);
    chunk(out, "cHRM", d);
  }
  if (!o.exif.empty()) chunk(out, "eXIf", o.exif);
  if (layout.type == kPalette) {
    d.clear();
    // Ends just after the last non-opaque entry; with translucent entries ordered first, opaque
    // ones after them need no tRNS byte.
    size_t trns = 0;
    for (size_t i = 0; i < layout.palette.size(); ++i) {
      const auto& c = layout.palette[i];
      d.insert(d.end(), {c.r, c.g, c.b});
      if (c.a != 255) trns = i + 1;
    }
    chunk(out, "PLTE", d);
    if (trns) {
      d.clear();
      for (size_t i = 0; i < trns; ++i) d.push_back(layout.palette[i].a);
      chunk(out, "tRNS", d);
    }
  } else if (layout.key) {
    d.clear();
    // A gray key is one 16-bit sample, an RGB key three.
    const unsigned n = layout.type == kGray ? 1 : 3;
    for (unsigned c = 0; c < n; ++c) {
      d.push_back(static_cast<uint8_t>((*layout.key)[c] >> 8));
      d.push_back(static_cast<uint8_t>((*layout.key)[c]));
    }
    chunk(out, "tRNS", d);
  }
  // A chunk holds at most 2^31 - 1 bytes.
  constexpr size_t kMaxIdat = size_t{1} << 30;
  // IDAT is split into 1 GiB chunks.
  for (size_t at = 0; at < idat.size(); at += kMaxIdat)
    chunk(out, "IDAT", idat.subspan(at, std::min(kMaxIdat, idat.size() - at)));
  chunk(out, "IEND", {});
  return out;
}

// Filters and deflates each candidate under the strategies the level allows; keeps the smallest.
Result<std::vector<uint8_t>> encode_best(std::vector<Candidate>& candidates, uint32_t w, uint32_t h,
                                         const PngEncodeOptions& o, bool keep_icc) {
  // With a single candidate and a single strategy, trial compression is skipped. best_layout
  // points into `candidates`, so the vector must not grow while it is held. Each candidate's raw
  // rows are freed once tried, to keep peak memory down.
  try {
    const Layout* best_layout = nullptr;
    std::vector<uint8_t> best_filtered;
    size_t best_size = SIZE_MAX;
    int final_level = 12;
    const bool single =
        candidates.size() == 1 && settings_for(o.level, candidates[0].layout).filters.size() == 1;
    for (auto& c : candidates) {
      Settings s = settings_for(o.level, c.layout);
      final_level = s.final_level;
      for (Filter f : s.filters) {
        auto filtered = apply_filters(c.raw, c.layout.stride(w), h, c.layout.filter_bpp(), f);
        if (single) {
          best_filtered = std::move(filtered);
          best_layout = &c.layout;
          break;
        }
        auto z = zlib_compress(filtered, s.trial_level);
        if (!z) return z.error();
        if (z->size() < best_size) {
          best_size = z->size();
          best_filtered = std::move(filtered);
          best_layout = &c.layout;
        }
      }
      c.raw.clear();
      c.raw.shrink_to_fit();
    }
    // The winner is deflated again at the final level; trial sizes only rank candidates.
    auto z = zlib_compress(best_filtered, final_level);
    if (!z) return z.error();
    best_filtered.clear();
    best_filtered.shrink_to_fit();
    return assemble(*best_layout, w, h, *z, o, keep_icc);
  } catch (const std::bad_alloc&) {
    return Error{"Failed to encode PNG: not enough memory", kEncodeFailed};
  }
}

// True when every sample is b x 257 (high byte equals low byte, such as 0x7F7F), so its 8-bit
// value b is exact.
bool sixteen_fits_in_eight(std::span<const uint8_t> rgba16) {
  for (size_t i = 0; i + 1 < rgba16.size(); i += 2) {
    uint16_t v;
    std::memcpy(&v, &rgba16[i], 2);
    if ((v >> 8) != (v & 0xFF)) return false;
  }
  return true;
}

// What the ICC profile allows: a gray PNG needs a gray profile and a colour PNG an RGB one;
// where the pixels need the other model, the profile is dropped.
struct ProfileFit {
  bool keep_icc = false;
  bool gray_ok = true;
  bool color_ok = true;
};

// An empty profile allows both models. An RGB profile rules out gray layouts and a gray profile
// rules out colour ones.
ProfileFit profile_fit(std::span<const uint8_t> icc) {
  ProfileFit fit;
  fit.keep_icc = !icc.empty();
  const IccSpace space = icc_space(icc);
  if (fit.keep_icc && space == IccSpace::Rgb) fit.gray_ok = false;
  if (fit.keep_icc && space == IccSpace::Gray) fit.color_ok = false;
  return fit;
}

// The one layout tried for 16-bit samples: gray or colour, with alpha, or with a colour key when
// every transparent pixel has the one colour no opaque pixel has.
Layout layout16(std::span<const uint8_t> rgba16, uint32_t w, uint32_t h, ProfileFit& fit) {
  bool opaque = true, gray = true, binary = true, have_key = false, conflict = false;
  std::array<uint16_t, 3> key{};
  const size_t n = size_t{w} * h;
  auto at = [&](size_t px, int c) {
    uint16_t v;
    std::memcpy(&v, &rgba16[(px * 4 + c) * 2], 2);
    return v;
  };
  for (size_t i = 0; i < n; ++i) {
    const uint16_t r = at(i, 0), g = at(i, 1), b = at(i, 2), a = at(i, 3);
    opaque = opaque && a == 65535;
    binary = binary && (a == 0 || a == 65535);
    gray = gray && r == g && r == b;
    if (a == 0) {
      if (!have_key)
        have_key = true, key = {r, g, b};
      else if (key != std::array<uint16_t, 3>{r, g, b})
        conflict = true;
    }
  }
  bool key_ok = have_key && !conflict && binary;
  for (size_t i = 0; key_ok && i < n; ++i)
    key_ok = !(at(i, 3) == 65535 && at(i, 0) == key[0] && at(i, 1) == key[1] && at(i, 2) == key[2]);
  // Gray pixels under an RGB profile are stored as colour. Colour pixels under a gray profile drop
  // the profile.
  if (gray && !fit.gray_ok) gray = false;
  if (!gray && !fit.color_ok) fit.keep_icc = false;
  Layout l;
  l.depth = 16;
  if (opaque || key_ok) {
    l.type = gray ? kGray : kRgb;
    if (!opaque) l.key = key;
  } else {
    l.type = gray ? kGrayAlpha : kRgba;
  }
  return l;
}

// Gray at the smallest depth that holds every value, keyed when the transparent pixels allow it.
Layout gray_layout(const Analysis& a) {
  Layout l;
  if (!a.opaque && !a.key_usable) {
    l.type = kGrayAlpha;
    return l;
  }
  l.type = kGray;
  l.depth = a.gray_depth;
  if (!a.opaque) {
    // The key is stored at the image's bit depth.
    const unsigned scale = 255u / ((1u << l.depth) - 1);
    if ((*a.key)[0] % scale == 0) {
      l.key = std::array<uint16_t, 3>{static_cast<uint16_t>((*a.key)[0] / scale), 0, 0};
    } else {
      l.depth = 8;
      l.key = a.key;
    }
  }
  return l;
}

// The layouts worth trying for 8-bit samples, in the order tried: a palette when the colours are
// few, then gray or colour. Levels up to 2 try only the first.
std::vector<Layout> layouts8(const Analysis& a, uint8_t level, ProfileFit& fit) {
  // A palette is colour, so a gray-only profile blocks it unless the line above already dropped
  // that profile.
  const bool gray = a.gray && fit.gray_ok;
  if (!a.gray && !fit.color_ok) fit.keep_icc = false;
  std::vector<Layout> out;
  if (a.few_colors && (fit.color_ok || !fit.keep_icc)) {
    Layout l;
    l.type = kPalette;
    l.palette = order_palette(a.colors);
    l.depth = palette_depth(l.palette.size());
    out.push_back(std::move(l));
  }
  if (gray) {
    out.push_back(gray_layout(a));
  } else if (!(a.few_colors && level <= 2)) {
    Layout l;
    l.type = a.opaque || a.key_usable ? kRgb : kRgba;
    if (!a.opaque && a.key_usable) l.key = a.key;
    out.push_back(std::move(l));
  }
  if (level <= 2 && out.size() > 1) out.resize(1);
  return out;
}

}  // namespace

Result<std::vector<uint8_t>> encode_png_lossless(std::span<const uint8_t> rgba, uint32_t w,
                                                 uint32_t h, bool sixteen,
                                                 const PngEncodeOptions& o) {
  try {
    std::vector<uint8_t> narrowed;
    // When every 16-bit sample has equal bytes, taking one byte of each gives the exact 8-bit
    // image, and `rgba` is pointed at that copy.
    if (sixteen && sixteen_fits_in_eight(rgba)) {
      narrowed.resize(rgba.size() / 2);
      for (size_t i = 0; i < narrowed.size(); ++i) narrowed[i] = rgba[2 * i];  // either byte
      rgba = narrowed;
      sixteen = false;
    }
    ProfileFit fit = profile_fit(o.icc);
    std::vector<Candidate> candidates;
    if (sixteen) {
      Layout l = layout16(rgba, w, h, fit);
      std::vector<uint8_t> raw = pack16(rgba, w, h, l);
      candidates.push_back({std::move(l), std::move(raw)});
    } else {
      // Each layout from the single analysis is packed into its own raw rows.
      for (Layout& l : layouts8(analyse8(rgba), o.level, fit)) candidates.push_back({l, {}});
      for (auto& c : candidates) c.raw = pack8(rgba, w, h, c.layout);
    }
    return encode_best(candidates, w, h, o, fit.keep_icc);
  } catch (const std::bad_alloc&) {
    return Error{"Failed to encode PNG: not enough memory", kEncodeFailed};
  }
}

Result<std::vector<uint8_t>> encode_png_indexed(std::span<const uint8_t> indices, uint32_t w,
                                                uint32_t h, std::span<const PaletteColor> palette,
                                                const PngEncodeOptions& o) {
  // A palette of 1 to 256 entries is required.
  if (palette.empty() || palette.size() > 256)
    return Error{"Failed to encode PNG: bad palette size", kEncodeFailed};
  try {
    // Reorder so translucent entries come first and tRNS stays short.
    std::vector<uint8_t> order(palette.size());
    std::iota(order.begin(), order.end(), 0);
    // stable_sort keeps the caller's order within translucent and within opaque entries; remap
    // then rewrites each index to its new position.
    std::stable_sort(order.begin(), order.end(), [&](uint8_t x, uint8_t y) {
      return (palette[x].a != 255) > (palette[y].a != 255);
    });
    std::array<uint8_t, 256> remap{};
    Layout l;
    l.type = kPalette;
    for (size_t i = 0; i < order.size(); ++i) {
      remap[order[i]] = static_cast<uint8_t>(i);
      l.palette.push_back(palette[order[i]]);
    }
    l.depth = palette_depth(l.palette.size());
    std::vector<uint8_t> mapped(indices.size());
    for (size_t i = 0; i < indices.size(); ++i) mapped[i] = remap[indices[i]];
    std::vector<Candidate> candidates;
    candidates.push_back({l, pack8({}, w, h, l, mapped)});
    // A gray profile is dropped because a palette image is colour.
    const bool keep_icc = !o.icc.empty() && icc_space(o.icc) != IccSpace::Gray;
    return encode_best(candidates, w, h, o, keep_icc);
  } catch (const std::bad_alloc&) {
    return Error{"Failed to encode PNG: not enough memory", kEncodeFailed};
  }
}

}  // namespace optimizer
