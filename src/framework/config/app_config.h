#pragma once
// The application's static configuration (config/app.json, compiled into the executable):
// identity, the window list and the content policy. Parsed once, on the context thread, into
// these values; read-only afterwards, so any thread may read them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/result.h"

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
  // The content policy as configured: each directive's name followed by its sources, none
  // empty. The symbolic loopback sources stay; protocols::ContentPolicy renders them for a run.
  std::vector<std::vector<std::string>> csp;
  std::string dev_url;
  std::vector<std::string> icons;
  std::vector<std::string> external_bin;
};

// "#rrggbb" or "#rrggbbaa".
Result<Rgba> parse_color(std::string_view text);

// Fails with a text naming the first key that is missing or of the wrong type.
Result<AppConfig> parse_app_config(std::string_view json_text);

}  // namespace framework
