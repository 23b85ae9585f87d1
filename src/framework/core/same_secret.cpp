/*
 * Compares the strings by OR-ing the XOR of every byte pair into one value, so no early mismatch
 * ends the loop.
 */
#include "framework/core/same_secret.h"

namespace framework {

bool same_secret(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return diff == 0;
}

}  // namespace framework
