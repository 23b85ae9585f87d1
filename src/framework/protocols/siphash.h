#pragma once
// SipHash (Aumasson & Bernstein), in the two variants this code base needs:
// SipHash-2-4 with 64-bit output (the reference form) and SipHash-1-3 with the 128-bit output,
// which keys the perfect-hash tables of the embedded assets. Pure functions; any thread.
#include <cstdint>
#include <span>
#include <string_view>

namespace framework::protocols {

// The two 64-bit halves of a 128-bit SipHash output, in output order (h1 is bytes 0..7 read
// little-endian, h2 bytes 8..15).
struct Hash128 {
  std::uint64_t h1;
  std::uint64_t h2;
  friend bool operator==(const Hash128&, const Hash128&) = default;
};

std::uint64_t siphash24(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> data);
Hash128 siphash24_128(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> data);
Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> data);

inline Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view text) {
  return siphash13_128(k0, k1, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace framework::protocols
