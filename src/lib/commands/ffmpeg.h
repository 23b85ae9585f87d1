#pragma once
// Video commands: compression, probe, thumbnail and the encoder list.
#include <optional>
#include <string>
#include <vector>

#include "framework/core/app.h"
#include "framework/core/invocation.h"
#include "lib/domain/records.h"

namespace lib::commands {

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

framework::Result<domain::VideoCompressionResult> compress_video(const framework::AppHandle& app,
                                                                 CompressVideoRequest request);
framework::Result<domain::VideoInfo> get_video_info(const framework::AppHandle& app, std::string video_path);
framework::Result<domain::VideoThumbnail> generate_video_thumbnail(const framework::AppHandle& app,
                                                                   std::string video_path);
framework::Result<std::vector<domain::EncoderOption>> get_available_video_encoders(
    const framework::AppHandle& app);

}  // namespace lib::commands
