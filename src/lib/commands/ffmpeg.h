#pragma once
// Video commands: compression, probe, thumbnail and the encoder list.
#include <optional>
#include <string>
#include <vector>

#include "framework/core/app.h"
#include "framework/core/invocation.h"
#include "lib/domain/records.h"
#include "lib/domain/requests.h"

namespace lib::commands {

framework::Result<domain::VideoCompressionResult> compress_video(
    const framework::AppHandle& app, domain::CompressVideoRequest request);
framework::Result<domain::VideoInfo> get_video_info(const framework::AppHandle& app,
                                                    std::string video_path);
framework::Result<domain::VideoThumbnail> generate_video_thumbnail(const framework::AppHandle& app,
                                                                   std::string video_path);
framework::Result<std::vector<domain::EncoderOption>> get_available_video_encoders(
    const framework::AppHandle& app);

}  // namespace lib::commands
