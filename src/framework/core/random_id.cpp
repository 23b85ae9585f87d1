#include "framework/core/random_id.h"

#include <sys/random.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace framework {

namespace {

void fill_random(std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t got = getrandom(data, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no entropy source at all: nothing sensible to fall back to
    }
    data += got;
    size -= static_cast<std::size_t>(got);
  }
}

}  // namespace

std::string random_id(std::string_view alphabet, std::size_t length) {
  const std::size_t n = alphabet.size();
  // Smallest all-ones mask covering n-1; values past n-1 are drawn again.
  const unsigned mask = n <= 1 ? 0u : (std::bit_ceil(static_cast<unsigned>(n)) - 1u);
  std::string out;
  out.reserve(length);
  std::array<std::uint8_t, 64> pool{};
  std::size_t used = pool.size();
  while (out.size() < length) {
    if (used == pool.size()) {
      fill_random(pool.data(), pool.size());
      used = 0;
    }
    const unsigned v = pool[used++] & mask;
    if (v < n) out.push_back(alphabet[v]);
  }
  return out;
}

}  // namespace framework
