#pragma once
// The FFmpeg video filter chain of a compression: the interface's transform history
// (`TransformEntry` items, thumbnail pixels) turned into filters, then a scale and the pad to even
// dimensions. Pure functions.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "framework/core/result.h"

namespace lib::ffmpeg {

// Flips and rotations in list order, then the last crop. What cannot be read counts for nothing,
// except in a crop, where it counts as 0. Empty when no item counts (and for a non-list).
std::string build_ffmpeg_filters(const framework::Json& transforms_history);

inline constexpr std::string_view kPadFilter = "pad=ceil(iw/2)*2:ceil(ih/2)*2";

// The value after "-vf": transforms, then "scale=w:h" when dimensions are given, then the pad.
std::string compression_filter_chain(const std::optional<framework::Json>& transforms_history,
                                     const std::optional<std::array<std::uint32_t, 2>>& dimensions);

}  // namespace lib::ffmpeg
