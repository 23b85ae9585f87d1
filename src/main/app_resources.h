#pragma once
// What the build embeds into the executable: the interface's asset table (from ui/dist, or the
// placeholder page before the interface exists), the static configuration and access rules and the
// 32 x 32 window icon. Read-only data; any thread.
#include <cstdint>
#include <span>
#include <string_view>

#include "framework/protocols/embedded_assets.h"

namespace app {

const framework::protocols::EmbeddedAssets& embedded_assets();
std::string_view config_json();
// The access rules (config/access.json).
std::string_view access_json();
std::span<const std::uint8_t> window_icon_png();

}  // namespace app
