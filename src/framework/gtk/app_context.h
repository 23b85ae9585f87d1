#pragma once
// The application context: everything the framework needs to build the application, assembled
// once at start-up (on a thread of its own) and read-only afterwards.
#include <cstdint>
#include <span>

#include "framework/config/app_config.h"
#include "framework/protocols/embedded_assets.h"

namespace framework::gtk {

struct AppContext {
  AppConfig config;
  const protocols::EmbeddedAssets* assets = nullptr;  // static data of the executable
  std::span<const std::uint8_t> window_icon_png;      // the 32 x 32 icon
};

}  // namespace framework::gtk
