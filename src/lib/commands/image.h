#pragma once
// The image command: compress or convert one image into the assets directory.
#include <optional>
#include <string>

#include "framework/core/app.h"
#include "framework/core/invocation.h"
#include "lib/domain/records.h"

namespace lib::commands {

struct CompressImageRequest {
  std::string image_path;
  std::string convert_to_extension;
  std::optional<std::uint8_t> quality;  // null: 75
  std::optional<framework::U32Pair> dimensions;
};

framework::Result<domain::ImageCompressionResult> compress_image(const framework::AppHandle& app,
                                                                 CompressImageRequest request);

}  // namespace lib::commands
