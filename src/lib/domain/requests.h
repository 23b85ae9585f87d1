#pragma once
// What the interface asks a compression for: the arguments of the video and image commands,
// decoded from the invocation and handed down to the engines that run them.
#include <cstdint>
#include <optional>
#include <string>

#include "framework/core/invocation.h"
#include "framework/core/result.h"

namespace lib::domain {

struct CompressVideoRequest {
  std::string video_path;
  std::string convert_to_extension;
  std::optional<std::string> preset_name;
  std::optional<std::string> preferred_encoder;
  std::optional<std::string> video_id;
  bool should_mute_video = false;
  std::uint16_t quality = 0;
  std::optional<framework::U32Pair> dimensions;
  std::optional<std::string> fps;
  std::optional<framework::Json> transforms_history;  // a JSON array when present
};

struct CompressImageRequest {
  std::string image_path;
  std::string convert_to_extension;
  std::optional<std::uint8_t> quality;  // null: 75
  std::optional<framework::U32Pair> dimensions;
};

}  // namespace lib::domain
