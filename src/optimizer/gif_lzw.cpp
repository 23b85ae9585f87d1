/*
 * Encodes a frame's index stream as GIF LZW image data, letting a growing string take a
 * near-colour index when Cost rates it close enough to the pixel's wanted colour. BitWriter packs
 * variable-width codes least-significant bit first into 255-byte sub-blocks. Cost turns a
 * candidate index into the distance between what it would display and what the pixel should show.
 * lzw_encode walks a trie of codes, prefers an exact child, otherwise takes the cheapest child
 * within the threshold, and writes the substituted indices back.
 */
#include "optimizer/gif_lzw.h"

#include <array>
#include <limits>

namespace optimizer {

namespace {

// Marks a candidate that may never be taken; as the starting best, only a real cost below it can
// win.
constexpr uint32_t kNever = std::numeric_limits<uint32_t>::max();
// The highest 12-bit code; once next_code reaches it the table is cleared instead of extended.
constexpr int kMaxCode = 4095;

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  // Places the code's bits above those still pending and drains whole bytes, so codes pack LSB
  // first; e.g. 3-bit 5 then 3-bit 2 leave 0b010101 pending in 6 bits, no byte yet.
  void put(unsigned code, int bits) {
    acc_ |= static_cast<uint64_t>(code) << nbits_;
    nbits_ += bits;
    while (nbits_ >= 8) {
      byte(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      nbits_ -= 8;
    }
  }
  // Bits above the pending ones are already zero after the shifts, so the last partial byte is
  // zero-padded.
  void finish() {
    if (nbits_ > 0) byte(static_cast<uint8_t>(acc_));
    flush_block();
    out_.push_back(0);  // block terminator
  }

 private:
  // A sub-block holds at most 255 bytes, so a full buffer is flushed at once.
  void byte(uint8_t b) {
    block_[len_++] = b;
    if (len_ == 255) flush_block();
  }
  void flush_block() {
    if (!len_) return;
    out_.push_back(static_cast<uint8_t>(len_));
    out_.insert(out_.end(), block_.begin(), block_.begin() + len_);
    len_ = 0;
  }
  std::vector<uint8_t>& out_;
  std::array<uint8_t, 255> block_{};
  size_t len_ = 0;
  uint64_t acc_ = 0;
  int nbits_ = 0;
};

struct Cost {
  const LzwModel& m;
  // A transparent wanted pixel accepts only an index that shows transparent; an opaque one rejects
  // any that does. Indices past the palette are never taken.
  uint32_t operator()(size_t pixel, unsigned index) const {
    const uint8_t* want = &m.wanted[pixel * 4];
    uint8_t shown[4];
    if (static_cast<int>(index) == m.transparent) {
      if (m.canvas.empty()) {
        shown[3] = 0;
      } else {
        const uint8_t* c = &m.canvas[pixel * 4];
        shown[0] = c[0], shown[1] = c[1], shown[2] = c[2], shown[3] = c[3];
      }
    } else if (index < m.palette.size()) {
      const PaletteColor& p = m.palette[index];
      shown[0] = p.r, shown[1] = p.g, shown[2] = p.b, shown[3] = 255;
    } else {
      return kNever;
    }
    if (want[3] == 0) return shown[3] == 0 ? 0 : kNever;
    if (shown[3] == 0) return kNever;
    return color_distance(shown, want);
  }
};

}  // namespace

std::vector<uint8_t> lzw_encode(std::span<uint8_t> indices, int min_code_size,
                                const LzwModel& model) {
  std::vector<uint8_t> out;
  out.reserve(indices.size() / 2 + 16);
  BitWriter bits(out);
  // E.g. min_code_size 8: clear 256, end 257, first free code 258, width 9.
  const unsigned clear = 1u << min_code_size, eoi = clear + 1;
  // The dictionary as a trie: each code lists its children.
  std::vector<uint16_t> first_child(4096), next_sibling(4096);
  std::vector<uint8_t> last_index(4096);
  constexpr uint16_t kNone = 0;  // code 0 is a root and never anyone's child
  unsigned next_code = 0;
  int width = 0;
  auto reset = [&] {
    std::fill(first_child.begin(), first_child.end(), kNone);
    next_code = eoi + 1;
    width = min_code_size + 1;
  };
  // Mirrors giflib's encoder: widen once the next free code no longer fits, checked after each
  // code is written; a full table is cleared.
  auto emit = [&](unsigned code) {
    bits.put(code, width);
    if (next_code >= (1u << width) && width < 12) ++width;
  };
  reset();
  bits.put(clear, width);
  if (indices.empty()) {
    bits.put(eoi, width);
    bits.finish();
    return out;
  }
  const Cost cost{model};
  // With no threshold and no transparent index the cost search is skipped, and only exact
  // continuations extend a string.
  const bool lossy_possible = model.threshold > 0 || model.transparent >= 0;
  // cur is the code of the string matched so far; a lone index is its own root code.
  unsigned cur = indices[0];
  for (size_t i = 1; i < indices.size(); ++i) {
    const unsigned own = indices[i];
    // Exact continuation first; otherwise the cheapest child within the threshold.
    unsigned child = kNone, best_child = kNone;
    uint32_t best = kNever;
    for (unsigned c = first_child[cur]; c != kNone; c = next_sibling[c]) {
      if (last_index[c] == own) {
        child = c;
        break;
      }
      if (lossy_possible) {
        const uint32_t e = cost(i, last_index[c]);
        if (e < best) best = e, best_child = c;
      }
    }
    // A substitute may be worse than the pixel's own index by at most the threshold.
    if (child == kNone && best_child != kNone &&
        (best == 0 || uint64_t{best} <= uint64_t{cost(i, own)} + model.threshold)) {
      child = best_child;
      // Writing the substitute back keeps the caller's indices equal to what a decoder will show.
      indices[i] = last_index[child];
    }
    if (child != kNone) {
      cur = child;
      continue;
    }
    // No child fits: the string's code goes out and string plus own becomes a new child of cur.
    emit(cur);
    if (next_code >= kMaxCode) {
      // The clear code is written at the current width, before reset narrows it.
      bits.put(clear, width);
      reset();
    } else {
      last_index[next_code] = static_cast<uint8_t>(own);
      next_sibling[next_code] = static_cast<uint16_t>(first_child[cur]);
      first_child[cur] = static_cast<uint16_t>(next_code);
      ++next_code;
    }
    // The unmatched pixel starts the next string.
    cur = own;
  }
  // Flushes the last pending string.
  emit(cur);
  bits.put(eoi, width);
  bits.finish();
  return out;
}

}  // namespace optimizer
