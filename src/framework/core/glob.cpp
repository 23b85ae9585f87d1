/*
 * Matches glob patterns on two levels. match_components walks the component lists of pattern and
 * path, treating "**" as any run of whole components, and passes each other pair to
 * match_component. match_component handles "?", sets and escapes and backtracks to the last "*".
 * Characters come from next_char, so a multi-byte UTF-8 character counts as one. escape, unescape
 * and has_wildcard share the same backslash rule.
 */
#include "framework/core/glob.h"

#include <cstddef>
#include <vector>

#include "framework/core/path_components.h"

namespace framework::glob {

namespace {

constexpr std::string_view kSpecial = "\\*?[]";

// One character of a name: a Unicode code point, or a stray byte of invalid UTF-8 (kept apart
// from every code point), so "?" and sets take whole characters.
constexpr char32_t kStrayByte = 0x110000;

char32_t next_char(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
  // four. A continuation byte or any other lead byte gets 0.
  std::size_t len = b0 < 0x80           ? 1
                    : (b0 >> 5) == 0x6  ? 2
                    : (b0 >> 4) == 0xE  ? 3
                    : (b0 >> 3) == 0x1E ? 4
                                        : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    // A bad or truncated sequence consumes one byte and yields a value above every code point,
    // offset by the byte, so different stray bytes stay different characters.
    return kStrayByte + b0;
  }
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kStrayByte + b0;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += len;
  return cp;
}

// Parses a set starting at pattern[i] == '['. Returns false (and leaves i) when the set is not
// closed, in which case "[" is an ordinary character.
bool match_set(std::string_view pattern, std::size_t& i, char32_t c, bool& matched) {
  std::size_t k = i + 1;
  bool negate = false;
  if (k < pattern.size() && (pattern[k] == '!' || pattern[k] == '^')) {
    negate = true;
    ++k;
  }
  bool found = false;
  bool first = true;
  // The first entry may be "]", so "[]a]" is the set of "]" and "a".
  while (k < pattern.size() && (pattern[k] != ']' || first)) {
    first = false;
    if (pattern[k] == '\\' && k + 1 < pattern.size()) ++k;
    const char32_t lo = next_char(pattern, k);
    char32_t hi = lo;
    // A "-" just before the closing "]" is a literal, so "[a-]" holds "a" and "-".
    if (k + 1 < pattern.size() && pattern[k] == '-' && pattern[k + 1] != ']') {
      ++k;
      if (pattern[k] == '\\' && k + 1 < pattern.size()) ++k;
      hi = next_char(pattern, k);
    }
    if (lo <= c && c <= hi) found = true;
  }
  if (k >= pattern.size()) return false;
  i = k + 1;
  matched = found != negate;
  return true;
}

// Matches one pattern component against one name; wildcards never see a "/".
bool match_component(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star_p = std::string_view::npos, star_n = 0;
  // Greedy with one backtrack point. For "a*c" against "abbc", the "*" first takes nothing. "c"
  // then fails on "b" twice, and each time the star takes one more character, until "c" meets the
  // last character.
  while (n < name.size()) {
    if (p < pattern.size()) {
      const char pc = pattern[p];
      if (pc == '*') {
        while (p < pattern.size() && pattern[p] == '*') ++p;
        star_p = p;
        star_n = n;
        continue;
      }
      std::size_t n_next = n;
      const char32_t c = next_char(name, n_next);
      bool ok = false;
      std::size_t p_next = p;
      if (pc == '?') {
        ok = true;
        ++p_next;
      } else if (pc == '[' && match_set(pattern, p_next, c, ok)) {
        // p_next moved past the set
      } else {
        if (pc == '\\' && p + 1 < pattern.size()) ++p_next;
        ok = next_char(pattern, p_next) == c;
      }
      if (ok) {
        p = p_next;
        n = n_next;
        continue;
      }
    }
    if (star_p == std::string_view::npos) return false;
    // Let the last "*" take one more character and retry from there.
    std::size_t advanced = star_n;
    next_char(name, advanced);
    star_n = advanced;
    n = advanced;
    p = star_p;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Only stars may be left, and they match the empty rest, so "ab*" matches "ab".
  return p == pattern.size();
}

bool match_components(const std::vector<std::string_view>& pat,
                      const std::vector<std::string_view>& path) {
  std::size_t p = 0, s = 0;
  std::size_t star = std::string_view::npos, mark = 0;
  while (s < path.size()) {
    if (p < pat.size() && pat[p] == "**") {
      star = p++;
      mark = s;
      continue;
    }
    if (p < pat.size() && match_component(pat[p], path[s])) {
      ++p;
      ++s;
      continue;
    }
    if (star == std::string_view::npos) return false;
    p = star + 1;
    s = ++mark;
  }
  while (p < pat.size() && pat[p] == "**") ++p;
  return p == pat.size();
}

}  // namespace

std::string escape(std::string_view literal) {
  std::string out;
  out.reserve(literal.size());
  for (char c : literal) {
    if (kSpecial.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string unescape(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
    out += pattern[i];
  }
  return out;
}

bool matches(std::string_view pattern, std::string_view path) {
  if (!pattern.starts_with('/') || !path.starts_with('/')) return false;
  return match_components(path_components(pattern), path_components(path));
}

bool matches_name(std::string_view pattern, std::string_view name) {
  return match_component(pattern, name);
}

bool has_wildcard(std::string_view component) {
  for (std::size_t i = 0; i < component.size(); ++i) {
    const char c = component[i];
    if (c == '\\') {
      // The escaped character is skipped, so "\*" is no wildcard.
      ++i;
    } else if (c == '*' || c == '?' || c == '[') {
      return true;
    }
  }
  return false;
}

}  // namespace framework::glob
