/*
 * Places a key in a generated perfect-hash table: one SipHash-1-3 of the key gives three 32-bit
 * values, one choosing the bucket and two mixing with that bucket's displacement pair into the
 * slot.
 */
#include "framework/protocols/perfect_hash.h"

#include "framework/protocols/siphash.h"

namespace framework::protocols {

PhfHashes phf_hashes(std::uint64_t key, std::string_view text) {
  const Hash128 h = siphash13_128(0, key, text);
  return {static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1),
          static_cast<std::uint32_t>(h.h2)};
}

std::size_t phf_displace(const PhfHashes& h, Displacement d, std::size_t slots) {
  // Unsigned 32-bit arithmetic wraps, which is the mod 2^32 of the layout.
  const std::uint32_t mixed = d.d2 + h.f1 * d.d1 + h.f2;
  // Example: f1 = 3, f2 = 1 and d = {2, 5} give 5 + 6 + 1 = 12, so slot 2 of 10.
  return mixed % slots;
}

std::optional<PhfPlace> phf_place(std::uint64_t key, std::span<const Displacement> buckets,
                                  std::size_t slots, std::string_view text) {
  if (buckets.empty() || slots == 0) return std::nullopt;
  const PhfHashes h = phf_hashes(key, text);
  const std::size_t bucket = h.g % buckets.size();
  return PhfPlace{bucket, phf_displace(h, buckets[bucket], slots)};
}

}  // namespace framework::protocols
