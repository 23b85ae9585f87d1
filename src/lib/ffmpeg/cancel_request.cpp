#include "lib/ffmpeg/cancel_request.h"

#include <nlohmann/json.hpp>

namespace lib::ffmpeg {

std::optional<domain::CancelInProgressCompressionPayload> parse_cancel_payload(
    std::string_view json_text) {
  using nlohmann::json;
  // A repeated key is not looked for: the payload reaches the listener already parsed by the
  // bridge, and the page writes its messages with JSON.stringify, which never repeats a key.
  const json value = json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;

  if (value.is_array()) {
    if (value.size() != 1 || !value[0].is_string()) return std::nullopt;
    return domain::CancelInProgressCompressionPayload{value[0].get<std::string>()};
  }
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find("videoId");
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return domain::CancelInProgressCompressionPayload{it->get<std::string>()};
}

std::optional<domain::CancelInProgressCompressionPayload> read_cancel_payload(
    const framework::Json& payload) {
  // Invalid UTF-8 in a text must not throw out of an event listener.
  return parse_cancel_payload(
      payload.dump(-1, ' ', false, framework::Json::error_handler_t::replace));
}

}  // namespace lib::ffmpeg
