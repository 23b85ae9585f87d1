#pragma once
// One call of the interface: a command name, its JSON argument object, the calling window and
// the reply handle.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/core/app.h"
#include "framework/core/result.h"

namespace framework {

// Answers a call once. Copies share the answer; the first resolve or reject wins and later
// ones are ignored. Thread-safe. A reply dropped unanswered rejects with a clear text, so a
// page promise never hangs.
class Reply {
 public:
  using Sink = std::function<void(Result<Json>)>;
  explicit Reply(Sink sink);
  void resolve(Json value) const;
  void reject(std::string message) const;
  void send(Result<Json> result) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
}  // namespace detail

using U32Pair = std::array<std::uint32_t, 2>;

struct Invocation {
  std::string command;
  Json args;  // an object; null counts as {}
  std::string window_label;
  AppHandle app;
  Reply reply;

  // Reads one argument. Supported: bool, std::string, PathText, uint8_t, uint16_t, uint32_t,
  // uint64_t, U32Pair, Json (any value), JsonArray (any array); std::optional<T> of those reads
  // "T or null", where an absent key counts as null. Failure: the framework's argument error,
  // which names the command and the key.
  template <class T>
  Result<T> arg(const std::string& key) const;
};

// Marker type for "any JSON array".
struct JsonArray {
  Json value;
};

// A text that names a file, for every argument that reaches the file system or another program.
// JSON lets a page put a NUL inside a string; the system calls end the name there and so would
// reach another file ("victim.jpg\u0000.tmp" names victim.jpg). No file name holds a NUL, so such
// a text is refused before the command runs.
struct PathText {
  std::string value;
};

// The argument error text, shared by every reader.
std::string argument_error(const std::string& command, const std::string& key,
                           const std::string& reason);

namespace detail {
Result<bool> read_bool(const Json& v);
Result<std::string> read_string(const Json& v);
// A text without a NUL; the failure is the reason, for argument_error.
Result<PathText> read_path(const Json& v);
Result<std::uint64_t> read_unsigned(const Json& v, std::uint64_t max, const char* type_name);
Result<U32Pair> read_u32_pair(const Json& v);
Result<JsonArray> read_array(const Json& v);

template <class T>
Result<T> narrow(Result<std::uint64_t> r) {
  if (!r) return fail(r.error());
  return static_cast<T>(*r);
}

template <class T>
Result<T> read_value(const Json& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return read_bool(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return read_string(v);
  } else if constexpr (std::is_same_v<T, PathText>) {
    return read_path(v);
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    return narrow<T>(read_unsigned(v, 0xFF, "u8"));
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    return narrow<T>(read_unsigned(v, 0xFFFF, "u16"));
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return narrow<T>(read_unsigned(v, 0xFFFFFFFFu, "u32"));
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return read_unsigned(v, UINT64_MAX, "u64");
  } else if constexpr (std::is_same_v<T, U32Pair>) {
    return read_u32_pair(v);
  } else if constexpr (std::is_same_v<T, JsonArray>) {
    return read_array(v);
  } else if constexpr (std::is_same_v<T, Json>) {
    return v;
  } else {
    static_assert(!sizeof(T), "unsupported argument type");
  }
}
}  // namespace detail

template <class T>
Result<T> Invocation::arg(const std::string& key) const {
  const Json* v = nullptr;
  if (args.is_object()) {
    if (auto it = args.find(key); it != args.end()) v = &*it;
  }
  if constexpr (detail::is_optional<T>::value) {
    using Inner = typename T::value_type;
    if (v == nullptr || v->is_null()) return T{};
    auto r = detail::read_value<Inner>(*v);
    if (!r) return fail(argument_error(command, key, r.error()));
    return T{std::move(*r)};
  } else {
    if (v == nullptr)
      return fail(
          argument_error(command, key, "command " + command + " missing required key " + key));
    auto r = detail::read_value<T>(*v);
    if (!r) return fail(argument_error(command, key, r.error()));
    return r;
  }
}

}  // namespace framework
