#pragma once
// Compares a secret that came from the page (a bridge secret, an asset token) with the one it
// must match, in a time that depends on the lengths only: how long a refusal takes tells
// nothing about how much of a guess was right.
#include <string_view>

namespace framework {

bool same_secret(std::string_view given, std::string_view expected);

}  // namespace framework
