#pragma once
// The application's static configuration (config/app.json, compiled into the executable):
// identity, the window list and the content policy. Parsed once, on the context thread, into
// these values; read-only afterwards, so any thread may read them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/result.h"
#include "framework/protocols/content_policy.h"
#include "framework/protocols/embedded_assets.h"

namespace framework {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct WindowConfig {
  std::string label;
  bool create = true;
  std::string url;  // a path of the application protocol, e.g. "index.html"
  std::string title;
  std::uint32_t width = 0, height = 0;          // logical pixels
  std::uint32_t min_width = 0, min_height = 0;  // logical pixels
  bool resizable = true;
  bool maximized = false;
  bool fullscreen = false;
  bool visible = true;
  bool focus = true;
  bool decorations = true;
  Rgba background;
  bool drag_drop = true;
  bool incognito = false;
  bool javascript = true;
  bool zoom_hotkeys = false;
  bool devtools = false;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
  std::string package_name;
  std::vector<WindowConfig> windows;
  protocols::ContentPolicy policy;  // as configured; resolve() it for a run
  std::string dev_url;
  std::vector<std::string> icons;
  std::vector<std::string> external_bin;
};

// The application context: everything the framework needs to build the application, assembled
// once at start-up and read-only afterwards.
struct AppContext {
  AppConfig config;
  const protocols::EmbeddedAssets* assets = nullptr;  // static data of the executable
  std::span<const std::uint8_t> window_icon_png;      // the 32 x 32 icon
};

// "#rrggbb" or "#rrggbbaa".
Result<Rgba> parse_color(std::string_view text);

// Fails with a text naming the first key that is missing or of the wrong type.
Result<AppConfig> parse_app_config(std::string_view json_text);

}  // namespace framework
