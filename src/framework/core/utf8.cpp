/*
 * Walks the bytes one sequence at a time with a single decoder that gives either a valid length or
 * the length of the bad stretch. is_valid stops at the first bad sequence. lossy copies valid
 * sequences as they are, writes one U+FFFD for each bad stretch, and resumes just past it.
 */
#include "framework/core/utf8.h"

#include <cstdint>

namespace framework::utf8 {
namespace {

// Length of the valid sequence starting at bytes[i], or 0 when the sequence there is invalid;
// `consumed` is then the length of the maximal invalid subpart (at least 1).
std::size_t valid_sequence(std::string_view bytes, std::size_t i, std::size_t& consumed) {
  const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
  const std::uint8_t b0 = at(i);
  consumed = 1;
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // The narrowed second-byte bounds reject overlong three-byte forms after E0 and surrogates
    // after ED; the F0 and F4 bounds keep four-byte forms within U+10000..U+10FFFF.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    // A sequence cut off at the end is invalid, and consumed keeps the bytes matched so far: E2 82
    // at the end gives consumed 2, so lossy writes one U+FFFD for both bytes.
    if (i + k >= bytes.size()) return 0;
    const std::uint8_t b = at(i + k);
    const std::uint8_t min = k == 1 ? lo : 0x80;
    const std::uint8_t max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) return 0;
    consumed = k + 1;
  }
  return need + 1;
}

}  // namespace

bool is_valid(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t consumed = 0;
    const std::size_t n = valid_sequence(bytes, i, consumed);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t consumed = 0;
    const std::size_t n = valid_sequence(bytes, i, consumed);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += consumed;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace framework::utf8
