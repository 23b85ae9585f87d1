#pragma once
// Which encoders work on this machine, found out once per process by a one-frame dummy encode
// through the shipped FFmpeg, and kept in two process-wide caches that are never cleared.
//
// Only VideoToolbox is probed. The caches are set by the first completed detection; a
// detection that cannot create its FFmpeg command leaves them unset, and the next use retries.
// Every function may be called from any thread; a dummy encode blocks its caller until FFmpeg
// exits. Concurrent first uses wait for the one detection.

#include <string_view>
#include <vector>

#include "framework/core/app.h"
#include "framework/core/command.h"
#include "framework/core/result.h"
#include "lib/domain/records.h"
#include "lib/sys/gpu.h"

namespace lib::sys::gpu {

// The executable shipped beside the application, started through the child-process service.
inline constexpr const char* kFfmpegSidecar = "vorthanex_ffmpeg";

// True when a one-frame 256x256 encode with `codec_name` into the null muxer exits with 0. The
// command (with no arguments yet) is used up. Never fails: a process that cannot start is false.
bool encoder_works(framework::Command command, std::string_view codec_name);

// [Libx264], plus VideoToolbox when its dummy encode works. Fails only when the FFmpeg command
// cannot be created.
framework::Result<std::vector<HwEncoder>> detect_available_encoders(
    const framework::AppHandle& app);

// CACHED_AVAILABLE_ENCODERS, detected on first use with `app`.
framework::Result<std::vector<HwEncoder>> cached_available_encoders(
    const framework::AppHandle& app);
// CACHED_ENCODER: the first available encoder other than Libx264, else Libx264.
framework::Result<HwEncoder> cached_encoder(const framework::AppHandle& app);

domain::EncoderOption to_encoder_option(HwEncoder encoder);

}  // namespace lib::sys::gpu
