#pragma once
// The five image formats, and finding an image's type from its leading bytes (never from a file
// name).

#include <cstdint>
#include <optional>
#include <span>

namespace optimizer {

enum class OptimizerFormat { Jpeg, Png, Gif, WebP, Tiff };

std::optional<OptimizerFormat> detect_format(std::span<const uint8_t> data);

const char* format_name(OptimizerFormat f);  // "JPEG", "PNG", ...

}  // namespace optimizer
