/*
 * Turns one Range header value into a plan for a file of `size` bytes; anything it cannot use
 * falls back to the whole file. With size 1000: "bytes=-200" gives Partial 800+200, "bytes=500-"
 * gives 500+500, "bytes=0-1999" gives 0+1000, "bytes=1000-" is unsatisfiable, and "bytes=5-3"
 * gives the whole file.
 */
#include "framework/protocols/asset_range.h"

#include <charconv>
#include <optional>

#include "text/ascii.h"

namespace framework::protocols {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<std::uint64_t> number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars on an unsigned type accepts no sign, so "-5" or "+5" fail here, as do trailing
  // characters or a value beyond 64 bits.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

RangePlan plan_range(std::string_view header, std::uint64_t size) {
  const RangePlan whole{RangePlan::Kind::Whole, 0, size};
  header = trim(header);
  constexpr std::string_view kUnit = "bytes=";
  if (!ascii_istarts_with(header, kUnit)) return whole;
  const std::string_view spec = trim(header.substr(kUnit.size()));
  if (spec.find(',') != std::string_view::npos) return whole;
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view a = trim(spec.substr(0, dash));
  const std::string_view b = trim(spec.substr(dash + 1));
  const RangePlan unsatisfiable{RangePlan::Kind::Unsatisfiable, 0, 0};

  if (a.empty()) {  // the last n bytes
    const auto n = number(b);
    if (!n) return whole;
    // A zero-byte suffix, or any suffix of an empty file, has nothing to send and so is
    // unsatisfiable.
    if (*n == 0 || size == 0) return unsatisfiable;
    const std::uint64_t len = *n < size ? *n : size;
    return {RangePlan::Kind::Partial, size - len, len};
  }
  const auto first = number(a);
  if (!first) return whole;
  // For an empty file `last` is 0 rather than wrapping around; the check below then finds first >=
  // 0 and answers unsatisfiable.
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!b.empty()) {
    const auto l = number(b);
    if (!l || *l < *first) return whole;
    if (*l < last) last = *l;
  }
  if (*first >= size) return unsatisfiable;
  return {RangePlan::Kind::Partial, *first, last - *first + 1};
}

}  // namespace framework::protocols
