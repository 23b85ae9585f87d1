/*
 * Wraps the byte arrays and sizes the build links in under C names as views, with no copy and no
 * parsing: the two JSON texts as string views, the icon as a byte span.
 */
#include "main/app_resources.h"

extern "C" const unsigned char vorthanex_config_json[];
extern "C" const unsigned long vorthanex_config_json_size;
extern "C" const unsigned char vorthanex_access_json[];
extern "C" const unsigned long vorthanex_access_json_size;
extern "C" const unsigned char vorthanex_window_icon[];
extern "C" const unsigned long vorthanex_window_icon_size;

namespace app {

std::string_view config_json() {
  // The length comes from the size symbol, so no terminating zero is needed.
  return {reinterpret_cast<const char*>(vorthanex_config_json), vorthanex_config_json_size};
}

std::string_view access_json() {
  return {reinterpret_cast<const char*>(vorthanex_access_json), vorthanex_access_json_size};
}

std::span<const std::uint8_t> window_icon_png() {
  return {vorthanex_window_icon, vorthanex_window_icon_size};
}

}  // namespace app
