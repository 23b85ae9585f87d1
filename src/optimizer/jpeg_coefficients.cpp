#include "optimizer/jpeg_coefficients.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace optimizer {

const std::array<uint8_t, 64> kZigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

void lay_out(JpegFrame& f) {
  f.max_h = f.max_v = 1;
  for (const auto& c : f.components) {
    f.max_h = std::max(f.max_h, c.h_samp);
    f.max_v = std::max(f.max_v, c.v_samp);
  }
  const auto mh = static_cast<uint32_t>(f.max_h), mv = static_cast<uint32_t>(f.max_v);
  for (auto& c : f.components) {
    c.width_in_blocks = div_round_up(f.width * static_cast<uint32_t>(c.h_samp), mh * 8);
    c.height_in_blocks = div_round_up(f.height * static_cast<uint32_t>(c.v_samp), mv * 8);
  }
  f.mcus_per_row = div_round_up(f.width, mh * 8);
  f.mcu_rows = div_round_up(f.height, mv * 8);
}

namespace {

// ---------------------------------------------------------------------------------------------
// Samples: colour conversion and downsampling of one row of MCUs at a time.

// JFIF's RGB -> YCbCr in 16-bit fixed point, rounded as libjpeg rounds it.
constexpr int32_t fix(double x) { return static_cast<int32_t>(x * 65536.0 + 0.5); }
constexpr int32_t kHalf = 1 << 15, kChromaOffset = 128 << 16;

inline void to_ycc(int r, int g, int b, uint8_t& y, uint8_t& cb, uint8_t& cr) {
  y = static_cast<uint8_t>((fix(0.29900) * r + fix(0.58700) * g + fix(0.11400) * b + kHalf) >> 16);
  cb = static_cast<uint8_t>(
      (-fix(0.16874) * r - fix(0.33126) * g + fix(0.5) * b + kChromaOffset + kHalf - 1) >> 16);
  cr = static_cast<uint8_t>(
      (fix(0.5) * r - fix(0.41869) * g - fix(0.08131) * b + kChromaOffset + kHalf - 1) >> 16);
}

// One row of MCUs: the frame's colour planes at full resolution (edges replicated past the
// picture, to whole MCUs), then each component at its own resolution.
class Strip {
 public:
  Strip(const Raster& r, const JpegFrame& f, bool cmyk_inverted)
      : r_(r), f_(f), cmyk_inverted_(cmyk_inverted) {
    full_w_ = f.mcus_per_row * static_cast<uint32_t>(f.max_h) * 8;
    full_h_ = static_cast<uint32_t>(f.max_v) * 8;
    const size_t n = f.components.size();
    full_.resize(n, std::vector<uint8_t>(size_t{full_w_} * full_h_));
    comp_.resize(n);
    for (size_t c = 0; c < n; ++c) {
      const auto& k = f.components[c];
      comp_w_.push_back(k.width_in_blocks * 8);
      comp_[c].resize(size_t{comp_w_[c]} * static_cast<uint32_t>(k.v_samp) * 8);
    }
  }

  // Fills the planes for MCU row `s`.
  void load(uint32_t s) {
    const size_t n = f_.components.size();
    const uint32_t y0 = s * full_h_, w = r_.width;
    for (uint32_t y = 0; y < full_h_; ++y) {
      const size_t at = size_t{y} * full_w_;
      if (y0 + y >= r_.height) {  // below the picture: the last row again
        for (size_t c = 0; c < n; ++c)
          std::copy_n(full_[c].data() + at - full_w_, full_w_, full_[c].data() + at);
        continue;
      }
      const uint8_t* p = r_.row(y0 + y);
      uint8_t* o[4] = {};
      for (size_t c = 0; c < n; ++c) o[c] = full_[c].data() + at;
      if (n == 1) {
        std::copy_n(p, w, o[0]);
      } else if (n == 3) {
        for (uint32_t x = 0; x < w; ++x, p += 3)
          to_ycc(p[0], p[1], p[2], o[0][x], o[1][x], o[2][x]);
      } else {
        // libjpeg takes CMYK as Adobe-inverted and stores 255 - C, M, Y as YCbCr; K unchanged.
        const int inv = cmyk_inverted_ ? 255 : 0;
        for (uint32_t x = 0; x < w; ++x, p += 4) {
          to_ycc(std::abs(inv - p[0]), std::abs(inv - p[1]), std::abs(inv - p[2]), o[0][x], o[1][x],
                 o[2][x]);
          o[3][x] = static_cast<uint8_t>(std::abs(255 - inv - p[3]));
        }
      }
      for (size_t c = 0; c < n; ++c)  // right of the picture: the last column again
        std::fill(o[c] + w, o[c] + full_w_, o[c][w - 1]);
    }
    for (size_t c = 0; c < n; ++c) downsample(c);
  }

  // The 64 level-shifted samples of block column `bx`, block row `v` within the strip.
  void block(size_t c, uint32_t bx, uint32_t v, float out[64]) const {
    const uint32_t w = comp_w_[c];
    const uint8_t* p = comp_[c].data() + size_t{v} * 8 * w + bx * 8;
    for (int y = 0; y < 8; ++y, p += w)
      for (int x = 0; x < 8; ++x) out[y * 8 + x] = static_cast<float>(p[x]) - 128.0f;
  }

 private:
  // Box filter as libjpeg's (its biases alternate along the row so that no direction drifts).
  void downsample(size_t c) {
    const auto& k = f_.components[c];
    const int hr = f_.max_h / k.h_samp, vr = f_.max_v / k.v_samp;
    const uint32_t w = comp_w_[c], h = static_cast<uint32_t>(k.v_samp) * 8;
    const std::vector<uint8_t>& in = full_[c];
    std::vector<uint8_t>& out = comp_[c];
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* r0 = in.data() + size_t{y} * vr * full_w_;
      uint8_t* o = out.data() + size_t{y} * w;
      if (hr == 1 && vr == 1) {
        std::copy(r0, r0 + w, o);
      } else if (hr == 2 && vr == 1) {
        for (uint32_t x = 0; x < w; ++x)
          o[x] = static_cast<uint8_t>((r0[2 * x] + r0[2 * x + 1] + (x & 1)) >> 1);
      } else if (hr == 2 && vr == 2) {
        const uint8_t* r1 = r0 + full_w_;
        for (uint32_t x = 0; x < w; ++x)
          o[x] = static_cast<uint8_t>(
              (r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1] + 1 + (x & 1)) >> 2);
      } else {
        const int n = hr * vr;
        for (uint32_t x = 0; x < w; ++x) {
          int sum = 0;
          for (int j = 0; j < vr; ++j)
            for (int i = 0; i < hr; ++i)
              sum += r0[static_cast<size_t>(j) * full_w_ +
                        static_cast<size_t>(x) * static_cast<size_t>(hr) + static_cast<size_t>(i)];
          o[x] = static_cast<uint8_t>((sum + n / 2) / n);
        }
      }
    }
  }

  const Raster& r_;
  const JpegFrame& f_;
  bool cmyk_inverted_;
  uint32_t full_w_ = 0, full_h_ = 0;
  std::vector<std::vector<uint8_t>> full_, comp_;
  std::vector<uint32_t> comp_w_;
};

// ---------------------------------------------------------------------------------------------
// The forward DCT, orthonormal: F(u,v) = C(u) C(v) / 4 * sum f(x,y) cos((2x+1)u pi/16) ...,
// the scaling of the standard (libjpeg's integer and float DCTs produce 8 times this).

struct DctMatrix {
  float even[4][4];  // rows 0, 2, 4, 6 of the DCT matrix over x = 0..3 (symmetric in x)
  float odd[4][4];   // rows 1, 3, 5, 7 (antisymmetric in x)
  DctMatrix() {
    for (int k = 0; k < 4; ++k)
      for (int x = 0; x < 4; ++x) {
        even[k][x] = static_cast<float>((k == 0 ? std::sqrt(0.125) : 0.5) *
                                        std::cos((2 * x + 1) * (2 * k) * M_PI / 16));
        odd[k][x] = static_cast<float>(0.5 * std::cos((2 * x + 1) * (2 * k + 1) * M_PI / 16));
      }
  }
};
const DctMatrix kDct;

// One eight-point transform, from the sums and differences of mirrored samples.
inline void dct8(const float* in, int in_step, float* out, int out_step) {
  float sum[4], diff[4];
  for (int x = 0; x < 4; ++x) {
    sum[x] = in[x * in_step] + in[(7 - x) * in_step];
    diff[x] = in[x * in_step] - in[(7 - x) * in_step];
  }
  for (int k = 0; k < 4; ++k) {
    out[2 * k * out_step] = kDct.even[k][0] * sum[0] + kDct.even[k][1] * sum[1] +
                            kDct.even[k][2] * sum[2] + kDct.even[k][3] * sum[3];
    out[(2 * k + 1) * out_step] = kDct.odd[k][0] * diff[0] + kDct.odd[k][1] * diff[1] +
                                  kDct.odd[k][2] * diff[2] + kDct.odd[k][3] * diff[3];
  }
}

void forward_dct(const float in[64], float out[64]) {
  float t[64];
  for (int y = 0; y < 8; ++y) dct8(in + y * 8, 1, t + y * 8, 1);  // rows
  for (int u = 0; u < 8; ++u) dct8(t + u, 8, out + u, 8);         // columns
}

int16_t clamp_coef(int v, int lo) { return static_cast<int16_t>(std::clamp(v, lo, 1023)); }

// Rounded to the nearest step, halves away from zero, as libjpeg quantises.
void round_block(const float f[64], const float reciprocal[64], int16_t out[64]) {
  for (int i = 0; i < 64; ++i) {
    const float x = f[i] * reciprocal[i];
    const int v = static_cast<int>(std::fabs(x) + 0.5f);
    out[i] = clamp_coef(x < 0 ? -v : v, i == 0 ? -1024 : -1023);
  }
}

// The number of magnitude bits of a coefficient (its Huffman "size" category).
inline int bit_size(int v) {
  unsigned a = static_cast<unsigned>(v < 0 ? -v : v);
  int n = 0;
  while (a) ++n, a >>= 1;
  return n;
}

// ---------------------------------------------------------------------------------------------
// Huffman statistics of the sequential (one-scan) coding model and the code lengths that
// libjpeg's optimised tables would give them.

using Histogram = std::array<uint32_t, 256>;

struct Statistics {
  std::array<Histogram, 4> dc{}, ac{};
};

void count_ac(const int16_t b[64], Histogram& h) {
  int run = 0;
  for (int k = 1; k < 64; ++k) {
    const int v = b[kZigzag[k]];
    if (v == 0) {
      ++run;
      continue;
    }
    for (; run > 15; run -= 16) ++h[0xF0];
    ++h[static_cast<size_t>(run << 4 | bit_size(v))];
    run = 0;
  }
  if (run > 0) ++h[0x00];
}

// Code lengths of an optimal length-limited (16 bits) Huffman code with the all-ones code word
// reserved, built as the JPEG standard's Annex K.2 prescribes. Unused symbols get 16.
std::array<uint8_t, 256> code_lengths(const Histogram& h) {
  std::array<uint64_t, 257> freq{};
  std::copy(h.begin(), h.end(), freq.begin());
  freq[256] = 1;  // the reserved code word
  std::array<int, 257> size{}, next{};
  next.fill(-1);
  for (;;) {
    int c1 = -1, c2 = -1;
    for (int i = 0; i < 257; ++i) {
      if (freq[i] == 0) continue;
      if (c1 < 0 || freq[i] <= freq[c1]) {
        c2 = c1;
        c1 = i;
      } else if (c2 < 0 || freq[i] <= freq[c2]) {
        c2 = i;
      }
    }
    if (c2 < 0) break;
    freq[c1] += freq[c2];
    freq[c2] = 0;
    for (int i = c1;; i = next[i]) {
      ++size[i];
      if (next[i] < 0) {
        next[i] = c2;
        break;
      }
    }
    for (int i = c2; i >= 0; i = next[i]) ++size[i];
  }
  std::array<int, 33> bits{};
  for (int i = 0; i < 257; ++i)
    if (size[i]) ++bits[std::min(size[i], 32)];
  for (int i = 32; i > 16; --i)
    while (bits[i] > 0) {
      int j = i - 2;
      while (bits[j] == 0) --j;
      bits[i] -= 2;
      bits[i - 1] += 1;
      bits[j + 1] += 2;
      bits[j] -= 1;
    }
  int longest = 16;
  while (bits[longest] == 0) --longest;
  --bits[longest];  // the reserved code word goes
  // Symbols take the lengths in order of their unlimited code size (shortest first).
  std::array<int, 257> order{};
  int n = 0;
  for (int s = 1; s <= 32; ++s)
    for (int i = 0; i < 256; ++i)
      if (size[i] == s) order[n++] = i;
  std::array<uint8_t, 256> len;
  len.fill(16);
  int at = 0;
  for (int l = 1; l <= 16; ++l)
    for (int k = 0; k < bits[l] && at < n; ++k) len[order[at++]] = static_cast<uint8_t>(l);
  return len;
}

// ---------------------------------------------------------------------------------------------
// Rate-distortion optimised quantisation. A block's cost is its squared error in steps of the
// table (so the table's weighting of the frequencies holds) plus lambda times its bits in the
// sequential code, from the first pass's code lengths.

// Squared steps per bit. Tuned on photographs for the smallest file at equal SSIM, with the SSIM
// kept within a few thousandths of what rounding gives.
constexpr float kLambda = 0.03f;

struct RateModel {
  float ac[256];  // lambda * (code length + magnitude bits) of each run/size symbol
  float dc[17];   // lambda * (code length + magnitude bits) of each difference size
};

RateModel rate_model(const std::array<uint8_t, 256>& ac_len, const std::array<uint8_t, 256>& dc_len,
                     float lambda) {
  RateModel m;
  for (int s = 0; s < 256; ++s) m.ac[s] = lambda * static_cast<float>(ac_len[s] + (s & 15));
  for (int s = 0; s < 17; ++s) m.dc[s] = lambda * static_cast<float>(dc_len[std::min(s, 15)] + s);
  return m;
}

// The AC coefficients: the trellis runs over the coded positions, a state being "the last
// non-zero coefficient is at k". Each candidate keeps the rounded magnitude or one less, and
// any coefficient may become zero (lengthening the run). Only positions that round to non-zero
// can be non-zero, so the trellis is small where the block is.
void trellis_ac(const float f[64], const std::array<uint16_t, 64>& q, const RateModel& m,
                int16_t out[64]) {
  float zero_cost[64];  // running sum of the cost of coding positions 1..k as zero
  float mag[64], step[64];
  int pos[64], n = 0;
  zero_cost[0] = 0;
  for (int k = 1; k < 64; ++k) {
    const int i = kZigzag[k];
    step[k] = static_cast<float>(q[i]);
    mag[k] = std::fabs(f[i]) / step[k];
    zero_cost[k] = zero_cost[k - 1] + mag[k] * mag[k];
    if (mag[k] >= 0.5f) pos[n++] = k;
  }
  // Node 0 is the start (position 0); node j+1 is pos[j].
  float cost[65];
  int prev[65], value[65];
  cost[0] = 0;
  int node_pos[65];
  node_pos[0] = 0;
  for (int j = 0; j < n; ++j) {
    const int k = pos[j];
    node_pos[j + 1] = k;
    const int r = std::min(static_cast<int>(mag[k] + 0.5f), 1023);
    float best = std::numeric_limits<float>::infinity();
    int best_prev = 0, best_value = r;
    for (int v = r; v >= std::max(1, r - 1); --v) {
      const float e = mag[k] - static_cast<float>(v);
      const int s = bit_size(v);
      const float d = e * e;
      for (int p = 0; p <= j; ++p) {
        const int run = k - node_pos[p] - 1;
        const float c = cost[p] + (zero_cost[k - 1] - zero_cost[node_pos[p]]) + d +
                        static_cast<float>(run >> 4) * m.ac[0xF0] + m.ac[(run & 15) << 4 | s];
        if (c < best) {
          best = c;
          best_prev = p;
          best_value = v;
        }
      }
    }
    cost[j + 1] = best;
    prev[j + 1] = best_prev;
    value[j + 1] = best_value;
  }
  int last = 0;
  float best = zero_cost[63] + m.ac[0x00];
  for (int j = 1; j <= n; ++j) {
    const int k = node_pos[j];
    const float c = cost[j] + (zero_cost[63] - zero_cost[k]) + (k < 63 ? m.ac[0x00] : 0.0f);
    if (c < best) {
      best = c;
      last = j;
    }
  }
  for (int k = 1; k < 64; ++k) out[kZigzag[k]] = 0;
  for (int j = last; j > 0; j = prev[j]) {
    const int k = node_pos[j], i = kZigzag[k];
    out[i] = static_cast<int16_t>(f[i] < 0 ? -value[j] : value[j]);
  }
}

// The DC coefficients, coded as differences along the component's block chain: a Viterbi
// search over the two steps around each value.
class DcTrellis {
 public:
  DcTrellis(const RateModel& m, float step) : m_(m), step_(step) {}

  // Blocks in coding order. Leaves the lower candidate in b[0] until finish().
  void add(float dc, int16_t* b) {
    const float x = dc / step_;
    const int base = std::clamp(static_cast<int>(std::floor(x)), -1024, 1022);
    float next[2];
    uint8_t choice = 0;
    for (int j = 0; j < 2; ++j) {
      const float e = x - static_cast<float>(base + j);
      if (chain_.empty()) {
        next[j] = m_.dc[bit_size(base + j)] + e * e;
        continue;
      }
      const float via0 = cost_[0] + m_.dc[bit_size(base + j - prev_base_)];
      const float via1 = cost_[1] + m_.dc[bit_size(base + j - prev_base_ - 1)];
      if (via1 < via0) choice |= static_cast<uint8_t>(1 << j);
      next[j] = std::min(via0, via1) + e * e;
    }
    cost_[0] = next[0];
    cost_[1] = next[1];
    prev_base_ = base;
    b[0] = static_cast<int16_t>(base);
    chain_.push_back(b);
    back_.push_back(choice);
  }

  void finish() {
    int j = cost_[1] < cost_[0] ? 1 : 0;
    for (size_t n = chain_.size(); n-- > 0;) {
      chain_[n][0] = static_cast<int16_t>(chain_[n][0] + j);
      j = back_[n] >> j & 1;
    }
  }

 private:
  const RateModel& m_;
  float step_;
  float cost_[2] = {0, 0};
  int prev_base_ = 0;
  std::vector<int16_t*> chain_;
  std::vector<uint8_t> back_;
};

// Visits the blocks of one MCU row of component `c` in the order a one-scan file codes them:
// MCU by MCU when the frame interleaves components, row by row otherwise.
template <class Visit>
void for_each_block(const JpegFrame& f, size_t c, uint32_t s, Visit visit) {
  const auto& k = f.components[c];
  const auto hs = static_cast<uint32_t>(k.h_samp), vs = static_cast<uint32_t>(k.v_samp);
  if (f.components.size() == 1) {
    for (uint32_t v = 0; v < vs; ++v) {
      const uint32_t by = s * vs + v;
      if (by >= k.height_in_blocks) return;
      for (uint32_t bx = 0; bx < k.width_in_blocks; ++bx) visit(bx, v, k.rows[by] + bx * 64);
    }
    return;
  }
  for (uint32_t mcu = 0; mcu < f.mcus_per_row; ++mcu)
    for (uint32_t v = 0; v < vs; ++v)
      for (uint32_t h = 0; h < hs; ++h) {
        const uint32_t bx = mcu * hs + h, by = s * vs + v;
        if (bx < k.width_in_blocks && by < k.height_in_blocks) visit(bx, v, k.rows[by] + bx * 64);
      }
}

}  // namespace

void quantize_frame(const Raster& raster, JpegFrame& frame, bool cmyk_inverted,
                    const std::function<void(uint32_t)>& done_with_rows) {
  const size_t n = frame.components.size();
  Strip strip(raster, frame, cmyk_inverted);
  const bool trellis = std::any_of(frame.components.begin(), frame.components.end(),
                                   [](const JpegComponent& c) { return c.trellis; });
  float samples[64], coefs[64];

  std::vector<std::array<float, 64>> reciprocals(n);
  for (size_t c = 0; c < n; ++c)
    for (size_t i = 0; i < 64; ++i)
      reciprocals[c][i] = 1.0f / static_cast<float>(frame.components[c].quant[i]);

  // First pass: rounded. Components that stay rounded need every block; for the others the
  // pass only counts symbols as the one-scan code would code them, for which evenly spaced rows
  // of MCUs (some 64 of them) stand in for the whole picture.
  Statistics stats;
  std::vector<int> last_dc(n, 0);
  const bool all_trellis = std::all_of(frame.components.begin(), frame.components.end(),
                                       [](const JpegComponent& c) { return c.trellis; });
  const uint32_t stride = 1 + frame.mcu_rows / 64;
  const uint32_t strip_rows = static_cast<uint32_t>(frame.max_v) * 8;
  auto loaded = [&](uint32_t s) {
    if (done_with_rows) done_with_rows(std::min((s + 1) * strip_rows, raster.height));
  };
  for (uint32_t s = 0; s < frame.mcu_rows; ++s) {
    const bool counted = trellis && s % stride == 0;
    if (all_trellis && !counted) continue;
    strip.load(s);
    if (!trellis) loaded(s);
    for (size_t c = 0; c < n; ++c) {
      const auto& k = frame.components[c];
      if (k.trellis && !counted) continue;
      for_each_block(frame, c, s, [&](uint32_t bx, uint32_t v, int16_t* b) {
        strip.block(c, bx, v, samples);
        forward_dct(samples, coefs);
        round_block(coefs, reciprocals[c].data(), b);
        if (!counted) return;
        ++stats.dc[static_cast<size_t>(k.dc_table)]
                  [static_cast<size_t>(bit_size(b[0] - last_dc[c]))];
        last_dc[c] = b[0];
        count_ac(b, stats.ac[static_cast<size_t>(k.ac_table)]);
      });
    }
  }
  if (!trellis) return;

  // Second pass: each block's DCT again, quantised against the first pass's code lengths. The
  // distortion is measured in steps of the table, so lambda scales with the table and a quality
  // setting keeps its meaning.
  const float lambda = kLambda;
  std::vector<RateModel> models;
  std::vector<DcTrellis> dc;
  models.reserve(n);
  dc.reserve(n);
  for (size_t c = 0; c < n; ++c) {
    const auto& k = frame.components[c];
    models.push_back(rate_model(code_lengths(stats.ac[static_cast<size_t>(k.ac_table)]),
                                code_lengths(stats.dc[static_cast<size_t>(k.dc_table)]), lambda));
    dc.emplace_back(models.back(), static_cast<float>(k.quant[0]));
  }
  for (uint32_t s = 0; s < frame.mcu_rows; ++s) {
    strip.load(s);
    loaded(s);
    for (size_t c = 0; c < n; ++c) {
      const auto& k = frame.components[c];
      if (!k.trellis) continue;
      for_each_block(frame, c, s, [&](uint32_t bx, uint32_t v, int16_t* b) {
        strip.block(c, bx, v, samples);
        forward_dct(samples, coefs);
        trellis_ac(coefs, k.quant, models[c], b);
        dc[c].add(coefs[0], b);
      });
    }
  }
  for (size_t c = 0; c < n; ++c)
    if (frame.components[c].trellis) dc[c].finish();
}

}  // namespace optimizer
