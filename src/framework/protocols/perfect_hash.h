#pragma once
// Look-up arithmetic of the perfect-hash tables that the build generates (the embedded asset
// table and the per-page script-hash map). The key's bytes are hashed with SipHash-1-3 (128-bit
// form, k0 = 0, k1 = the table's key); the high half of h1 picks a bucket, whose displacement pair
// places the key in its slot. A slot only says where a key would be: the caller compares the
// stored key. Pure functions; any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace framework::protocols {

struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
  friend bool operator==(const Displacement&, const Displacement&) = default;
};

struct PhfHashes {
  std::uint32_t g;   // high 32 bits of h1: chooses the bucket
  std::uint32_t f1;  // low 32 bits of h1
  std::uint32_t f2;  // low 32 bits of h2
};

PhfHashes phf_hashes(std::uint64_t key, std::string_view text);

// (d2 + f1 * d1 + f2) mod 2^32, then mod `slots` (REQUIRES: slots > 0).
std::size_t phf_displace(const PhfHashes& h, Displacement d, std::size_t slots);

struct PhfPlace {
  std::size_t bucket;
  std::size_t slot;
};

// Where `text` falls in a table with these buckets and slots; nullopt when the table has no
// buckets or no slots (then nothing is in it).
std::optional<PhfPlace> phf_place(std::uint64_t key, std::span<const Displacement> buckets,
                                  std::size_t slots, std::string_view text);

}  // namespace framework::protocols
