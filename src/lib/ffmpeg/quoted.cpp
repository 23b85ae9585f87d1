#include "lib/ffmpeg/quoted.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "framework/core/utf8.h"

namespace lib::ffmpeg {
namespace {

struct Range {
  char32_t first, last;
};

// Code points written escaped: controls, format characters, separators other than the space,
// private use, non-characters, and the combining marks of the general and the most used script
// blocks. Sorted, so a binary search finds them.
constexpr std::array kEscaped{
    Range{0x0000, 0x001F}, Range{0x007F, 0x00A0}, Range{0x00AD, 0x00AD},   Range{0x0300, 0x036F},
    Range{0x0483, 0x0489}, Range{0x0591, 0x05BD}, Range{0x05BF, 0x05BF},   Range{0x05C1, 0x05C2},
    Range{0x05C4, 0x05C5}, Range{0x05C7, 0x05C7}, Range{0x0600, 0x0605},   Range{0x0610, 0x061A},
    Range{0x061C, 0x061C}, Range{0x064B, 0x065F}, Range{0x0670, 0x0670},   Range{0x06D6, 0x06DD},
    Range{0x06DF, 0x06E4}, Range{0x06E7, 0x06E8}, Range{0x06EA, 0x06ED},   Range{0x070F, 0x070F},
    Range{0x0711, 0x0711}, Range{0x0730, 0x074A}, Range{0x0900, 0x0903},   Range{0x093A, 0x093C},
    Range{0x093E, 0x094F}, Range{0x0951, 0x0957}, Range{0x0962, 0x0963},   Range{0x0E31, 0x0E31},
    Range{0x0E34, 0x0E3A}, Range{0x0E47, 0x0E4E}, Range{0x1680, 0x1680},   Range{0x180E, 0x180E},
    Range{0x1AB0, 0x1AFF}, Range{0x1DC0, 0x1DFF}, Range{0x2000, 0x200F},   Range{0x2028, 0x202F},
    Range{0x205F, 0x206F}, Range{0x20D0, 0x20F0}, Range{0x2CEF, 0x2CF1},   Range{0x2DE0, 0x2DFF},
    Range{0x3000, 0x3000}, Range{0x302A, 0x302F}, Range{0x3099, 0x309A},   Range{0xA66F, 0xA672},
    Range{0xA674, 0xA67D}, Range{0xA69E, 0xA69F}, Range{0xA6F0, 0xA6F1},   Range{0xE000, 0xF8FF},
    Range{0xFDD0, 0xFDEF}, Range{0xFE00, 0xFE0F}, Range{0xFE20, 0xFE2F},   Range{0xFEFF, 0xFEFF},
    Range{0xFFF9, 0xFFFB}, Range{0xFFFE, 0xFFFF}, Range{0xE0000, 0xE01EF}, Range{0xF0000, 0x10FFFF},
};

// The binary search needs kEscaped sorted by first with no overlapping ranges; the step back
// checks only one range.
bool escaped(char32_t c) {
  // Non-characters at the end of every plane.
  if ((c & 0xFFFE) == 0xFFFE) return true;
  // Finds the last range whose first is not above c, then tests c against its last. For c = 0x41,
  // upper_bound stops at the range starting 0x007F, the step back gives {0x0000, 0x001F}, and 0x41
  // > 0x1F gives false.
  auto it = std::upper_bound(kEscaped.begin(), kEscaped.end(), c,
                             [](char32_t v, const Range& r) { return v < r.first; });
  if (it == kEscaped.begin()) return false;
  --it;
  return c <= it->last;
}

// Decodes one code point of valid UTF-8 at text[i] and advances i.
char32_t decode(std::string_view text, std::size_t& i) {
  // Needs valid UTF-8, which quote_literal ensures with lossy: the lead byte alone picks the
  // length and continuation bytes are read unchecked. For é, bytes 0xC3 0xA9 give (0x03 << 6) |
  // 0x29 = 0xE9 and i advances by 2.
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t b0 = b(i);
  if (b0 < 0x80) {
    i += 1;
    return b0;
  }
  if (b0 < 0xE0) {
    const char32_t c = (char32_t{b0} & 0x1F) << 6 | (b(i + 1) & 0x3F);
    i += 2;
    return c;
  }
  if (b0 < 0xF0) {
    const char32_t c =
        (char32_t{b0} & 0x0F) << 12 | char32_t(b(i + 1) & 0x3F) << 6 | (b(i + 2) & 0x3F);
    i += 3;
    return c;
  }
  const char32_t c = (char32_t{b0} & 0x07) << 18 | char32_t(b(i + 1) & 0x3F) << 12 |
                     char32_t(b(i + 2) & 0x3F) << 6 | (b(i + 3) & 0x3F);
  i += 4;
  return c;
}

}  // namespace

std::string quote_literal(std::string_view raw) {
  const std::string text = framework::utf8::lossy(raw);
  std::string out = "\"";
  // Only decode advances i, so the loop has no increment; start keeps the code point's first byte
  // for the copy below.
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = decode(text, i);
    // Each continue moves to the next code point of the for loop, skipping the range check.
    switch (c) {
      case U'"':
        out += "\\\"";
        continue;
      case U'\\':
        out += "\\\\";
        continue;
      case U'\t':
        out += "\\t";
        continue;
      case U'\r':
        out += "\\r";
        continue;
      case U'\n':
        out += "\\n";
        continue;
      case U'\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    if (escaped(c)) {
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    } else {
      // Copies the code point's bytes unchanged instead of re-encoding c.
      out.append(text, start, i - start);
    }
  }
  out += '"';
  return out;
}

}  // namespace lib::ffmpeg
