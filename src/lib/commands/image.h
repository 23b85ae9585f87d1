#pragma once
// The image command: compress or convert one image into the assets directory.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/app.h"
#include "framework/core/invocation.h"
#include "lib/domain/records.h"
#include "lib/domain/requests.h"
#include "optimizer/optimizer.h"

namespace lib::commands {

// Writes "img_<id>.<ext>" into the assets directory: the source (or its exact resize) compressed
// in its own format or converted, with the size fallbacks when the result is not smaller. Which
// of the two follows the source's content, not its name, so the result always holds the target
// format. Runs synchronously in the calling task. The source is never modified.
framework::Result<domain::ImageCompressionResult> compress_image(
    const framework::AppHandle& app, domain::CompressImageRequest request);

// The optimiser's record for a quality byte; the extension changes nothing.
optimizer::OptimizerParams build_params(std::uint8_t quality, std::string_view extension);
// Lower-cased, with "jpg"/"jpeg" as "jpeg" and "tif"/"tiff" as "tiff".
std::string normalize_ext(std::string_view extension);
// True when the two extensions name different formats.
bool needs_conversion(std::string_view source_extension, std::string_view target_extension);
// The conversion target of an extension (any case); "Unsupported image format: <lower-cased>"
// for anything but jpg, jpeg, png, gif, webp, tif and tiff.
framework::Result<optimizer::OptimizerFormat> optimizer_format(std::string_view extension);
// The lower quality of the same-format retry: quality x 0.6 (single precision, truncated),
// kept within 20 to 255.
std::uint32_t retry_quality(std::uint8_t quality);

}  // namespace lib::commands
