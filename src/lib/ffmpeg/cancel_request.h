#pragma once
// Reading the payload of a "CancelInProgressCompression" event as a
// CancelInProgressCompressionPayload record.

#include <optional>
#include <string_view>

#include "framework/core/result.h"
#include "lib/domain/records.h"

namespace lib::ffmpeg {

// Valid: an object with a text `videoId` (further keys are ignored), or an array that holds
// exactly one text. Not valid: anything else, text that is not JSON.
std::optional<domain::CancelInProgressCompressionPayload> parse_cancel_payload(
    std::string_view json_text);
// The same for a payload the event bus already holds as a value.
std::optional<domain::CancelInProgressCompressionPayload> read_cancel_payload(
    const framework::Json& payload);

}  // namespace lib::ffmpeg
