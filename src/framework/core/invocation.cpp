/*
 * Carries the answer side of a call and the argument readers behind Invocation::arg. Every Reply
 * copy points at one shared State: the first send flips its atomic flag and forwards the result to
 * the sink, and the State rejects on its own if it is destroyed unanswered. The detail readers
 * turn one JSON value into a typed value or into a bare reason text, which arg then wraps with
 * argument_error so that the message names both the command and the key.
 */
#include "framework/core/invocation.h"

#include <fmt/format.h>

namespace framework {

struct Reply::State {
  Sink sink;
  std::atomic<bool> answered{false};
  ~State() {
    // Runs when the last Reply copy is destroyed, on whichever thread drops it. The exchange makes
    // sure an earlier send suppresses this rejection.
    if (!answered.exchange(true) && sink) sink(fail("the command ended without an answer"));
  }
};

Reply::Reply(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

void Reply::send(Result<Json> result) const {
  // Test and set happen in one atomic step, so when two threads answer at once only one of them
  // reaches the sink.
  if (state_->answered.exchange(true)) return;
  if (state_->sink) state_->sink(std::move(result));
}
void Reply::resolve(Json value) const { send(std::move(value)); }
void Reply::reject(std::string message) const { send(fail(std::move(message))); }
bool Reply::answered() const { return state_->answered.load(); }

std::string argument_error(const std::string& command, const std::string& key,
                           const std::string& reason) {
  // For command `open`, key `path` and reason "invalid type: null, expected a string", the text is
  // "invalid args `path` for command `open`: invalid type: null, expected a string".
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

namespace detail {

namespace {
std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::string:
      // dump() keeps the JSON quotes and escapes, so a string shows as string "abc".
      return fmt::format("string {}", v.dump());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.dump());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", v.dump());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}
std::string invalid_type(const Json& v, const char* expected) {
  return fmt::format("invalid type: {}, expected {}", describe(v), expected);
}
}  // namespace

Result<bool> read_bool(const Json& v) {
  if (!v.is_boolean()) return fail(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

Result<std::string> read_string(const Json& v) {
  if (!v.is_string()) return fail(invalid_type(v, "a string"));
  return v.get<std::string>();
}

Result<PathText> read_path(const Json& v) {
  auto text = read_string(v);
  if (!text) return fail(text.error());
  if (text->find('\0') != std::string::npos)
    return fail("the path holds a NUL character, which no file name can hold");
  return PathText{std::move(*text)};
}

// Only integer JSON values pass, so a floating value such as 3.0 gets the invalid-type text even
// when it is whole. With max 0xFF and type name "u8", 300 fails as "invalid value: integer `300`,
// expected u8".
Result<std::uint64_t> read_unsigned(const Json& v, std::uint64_t max, const char* type_name) {
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > max) return fail(fmt::format("invalid value: integer `{}`, expected {}", n, type_name));
    return n;
  }
  if (v.is_number_integer()) {
    // Parsed text gives unsigned numbers; values built in code may be signed.
    auto n = v.get<std::int64_t>();
    // A negative value such as -1 fails here with its signed text and never wraps into a large
    // unsigned one.
    if (n >= 0 && static_cast<std::uint64_t>(n) <= max) return static_cast<std::uint64_t>(n);
    return fail(
        fmt::format("invalid value: integer `{}`, expected {}", v.get<std::int64_t>(), type_name));
  }
  return fail(invalid_type(v, type_name));
}

Result<U32Pair> read_u32_pair(const Json& v) {
  if (!v.is_array()) return fail(invalid_type(v, "a tuple of size 2"));
  if (v.size() != 2)
    return fail(fmt::format("invalid length {}, expected a tuple of size 2", v.size()));
  U32Pair out{};
  for (std::size_t i = 0; i < 2; ++i) {
    // An element's reason is passed on as it is, without saying which of the two elements failed.
    auto n = read_unsigned(v[i], 0xFFFFFFFFu, "u32");
    if (!n) return fail(n.error());
    out[i] = static_cast<std::uint32_t>(*n);
  }
  return out;
}

Result<JsonArray> read_array(const Json& v) {
  if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
  return JsonArray{v};
}

}  // namespace detail
}  // namespace framework
