#pragma once
// Results of every back-end operation: a value, or the plain message text that the interface
// receives as the rejection of its call.
#include <expected>
#include <nlohmann/json.hpp>
#include <string>

namespace framework {

template <class T>
using Result = std::expected<T, std::string>;
using Status = Result<void>;

// Key order matters on the wire (replies are compared as text by the page and by tests).
using Json = nlohmann::ordered_json;

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace framework
