#pragma once
// Percent-encoding of URI parts, byte by byte: the page's encodeURIComponent for one path
// component, a wider set for a whole path, and the decoding the schemes apply once.
#include <string>
#include <string_view>

#include "text/ascii.h"

namespace framework {

// Every byte but the ASCII letters, the digits and those in `keep` as "%XX" (upper-case hex).
inline std::string percent_encode(std::string_view text, std::string_view keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_ascii_alpha(c) || (c >= '0' && c <= '9') || keep.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

// Every byte outside A-Z a-z 0-9 - _ . ! ~ * ' ( ) as %XX, as the page's encodeURIComponent
// does.
inline std::string encode_uri_component(std::string_view text) {
  return percent_encode(text, "-_.!~*'()");
}

// Decodes each valid %XX once; anything else stays as it is.
inline std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_digit_value(text[i + 1]);
      const int lo = hex_digit_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace framework
