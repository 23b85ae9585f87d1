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
  bool maximized = false;   // at creation
  bool fullscreen = false;  // at creation
  bool visible = true;
  bool focus = true;
  bool decorations = true;
  Rgba background;
  bool drag_drop = true;
  bool incognito = false;  // website data in memory only, gone with the view
  bool javascript = true;
  bool zoom_hotkeys = false;  // the framework's Ctrl+plus/minus/0 on the view
  bool devtools = false;
};

// The package's description, executable package name, bundle icons and bundled executables are
// not here: on Linux nothing reads them (the window icon and the FFmpeg sidecar are part of the
// build, src/main/CMakeLists.txt).
struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  // The content policy as configured: each directive's name followed by its sources, none
  // empty. The symbolic loopback sources stay; protocols::ContentPolicy renders them for a run.
  std::vector<std::vector<std::string>> csp;
  std::string dev_url;
};

// "#rrggbb" or "#rrggbbaa".
Result<Rgba> parse_color(std::string_view text);

// Fails with a text naming the first key that is missing or of the wrong type.
Result<AppConfig> parse_app_config(std::string_view json_text);

}  // namespace framework
