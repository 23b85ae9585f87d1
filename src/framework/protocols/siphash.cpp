/*
 * Computes SipHash over byte spans. absorb runs the shared compression with c rounds per 8-byte
 * word, and each public variant adds its own finalisation with d rounds and a 64- or 128-bit
 * output. The State is passed by value from step to step, so calls share nothing.
 */
#include "framework/protocols/siphash.h"

#include <bit>

namespace framework::protocols {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
  void rounds(int n) {
    for (int i = 0; i < n; ++i) round();
  }
  std::uint64_t fold() const { return v0 ^ v1 ^ v2 ^ v3; }
};

std::uint64_t load_le(const std::uint8_t* p, std::size_t n) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t{p[i]} << (8 * i);
  return word;
}

// Compression of the whole message; the caller runs the finalisation it needs.
State absorb(int c, bool wide, std::uint64_t k0, std::uint64_t k1,
             std::span<const std::uint8_t> data) {
  // The standard SipHash initial constants, mixed with k0 and k1.
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  // The 128-bit forms flip v1 here; the 64-bit form leaves it unchanged.
  if (wide) s.v1 ^= 0xee;
  const std::size_t full = data.size() / 8 * 8;
  for (std::size_t i = 0; i < full; i += 8) {
    const std::uint64_t m = load_le(data.data() + i, 8);
    s.v3 ^= m;
    s.rounds(c);
    s.v0 ^= m;
  }
  // The final word holds the length mod 256 in its top byte and the 0 to 7 leftover bytes below
  // it; an 11-byte input gives 11 << 56 over bytes 8..10, and an input of whole words gives the
  // length byte alone.
  const std::uint64_t last =
      (std::uint64_t{data.size() & 0xff} << 56) | load_le(data.data() + full, data.size() - full);
  s.v3 ^= last;
  s.rounds(c);
  s.v0 ^= last;
  return s;
}

Hash128 finish128(State s, int d) {
  s.v2 ^= 0xee;
  s.rounds(d);
  const std::uint64_t h1 = s.fold();
  s.v1 ^= 0xdd;
  s.rounds(d);
  return {h1, s.fold()};
}

}  // namespace

std::uint64_t siphash24(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> data) {
  State s = absorb(2, false, k0, k1, data);
  // The 64-bit finish uses the 0xff tweak and four rounds, as the 2-4 variant requires.
  s.v2 ^= 0xff;
  s.rounds(4);
  return s.fold();
}

Hash128 siphash24_128(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> data) {
  return finish128(absorb(2, true, k0, k1, data), 4);
}

Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> data) {
  return finish128(absorb(1, true, k0, k1, data), 3);
}

}  // namespace framework::protocols
