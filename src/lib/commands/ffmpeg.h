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

// Every command but the encoder list builds a runner first and fails with its construction
// message; the first runner of the process waits for the encoder detection.

// Compresses the video into the assets directory; blocks the calling task until FFmpeg is
// reaped. Sweeps the assets directory's files older than 24 hours first (a failed sweep is only
// skipped). Fails with "CANCELLED" on a matching cancel request, heard from the start.
framework::Result<domain::VideoCompressionResult> compress_video(
    const framework::AppHandle& app, domain::CompressVideoRequest request);
// Duration, dimensions and frame rate from one FFmpeg run that blocks the calling task; sweeps
// nothing. Fails with "File does not exist in given path.", a special file's refusal, or "Video
// file is corrupted".
framework::Result<domain::VideoInfo> get_video_info(const framework::AppHandle& app,
                                                    std::string video_path);
// Writes one "<id>.jpg" frame into the assets directory from one FFmpeg run that blocks the
// calling task; sweeps nothing. Fails as get_video_info, or with "Video is corrupted.".
framework::Result<domain::VideoThumbnail> generate_video_thumbnail(const framework::AppHandle& app,
                                                                   std::string video_path);
// The cached encoder list (waiting for the detection on first use), or libx264 alone when no
// sidecar command can be made; sweeps nothing and never fails.
framework::Result<std::vector<domain::EncoderOption>> get_available_video_encoders(
    const framework::AppHandle& app);

}  // namespace lib::commands
