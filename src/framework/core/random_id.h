#pragma once
// Random identifiers over a given alphabet, drawn from the kernel's random source.
#include <cstddef>
#include <string>
#include <string_view>

namespace framework {

// REQUIRES: 0 < alphabet.size() <= 256. Every symbol is equally likely (rejection sampling).
std::string random_id(std::string_view alphabet, std::size_t length);

}  // namespace framework
