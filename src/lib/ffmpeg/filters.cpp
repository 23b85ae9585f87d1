/*
 * Turns the interface's transform history, a JSON list, into an FFmpeg filter string, reading
 * every member defensively. Items without a string type, flips that are not objects and rotations
 * that are not integers are skipped rather than rejected. Flips and rotations are appended in list
 * order; only the last crop is kept, and it is appended at the end. compression_filter_chain then
 * adds the scale and the pad.
 */
#include "lib/ffmpeg/filters.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <vector>

namespace lib::ffmpeg {
namespace {

using json = framework::Json;

// True only for a JSON boolean true; a 1 or the text "true" does not count.
bool is_true(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Degrees of a rotate item, when its value is an integer that fits a signed 64-bit number.
std::optional<std::int64_t> rotation_degrees(const json& value) {
  // Unsigned values above INT64_MAX are refused rather than wrapped into a negative angle.
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(v);
  }
  // A value parsed as a float, even 90.0, is not an integer here, so the rotation is skipped.
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// A crop member in whole pixels: rounded half away from zero, saturated to 64 bits; 0 when the
// member is missing or not a number.
std::int64_t crop_member(const json& value, const char* key) {
  if (!value.is_object()) return 0;
  const auto it = value.find(key);
  if (it == value.end() || !it->is_number()) return 0;
  // Half away from zero: 12.5 becomes 13 and -12.5 becomes -13; an infinity is caught by the
  // saturation below.
  const double rounded = std::round(it->get<double>());
  if (std::isnan(rounded)) return 0;
  // 2^63 is exact in a double while INT64_MAX is not, so this bound keeps the cast below in range.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (rounded >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (rounded < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

}  // namespace

std::string build_ffmpeg_filters(const json& transforms_history) {
  std::vector<std::string> filters;
  std::optional<json> crop;  // the remembered crop's value (null when the item had none)
  if (transforms_history.is_array()) {
    for (const json& item : transforms_history) {
      if (!item.is_object()) continue;
      const auto type = item.find("type");
      if (type == item.end() || !type->is_string()) continue;
      const auto& name = type->get_ref<const std::string&>();
      const auto value_it = item.find("value");
      // A missing value becomes null, which every branch below treats as unreadable, except crop,
      // which still emits crop=0:0:0:0.
      const json value = value_it == item.end() ? json() : *value_it;
      if (name == "flip") {
        if (!value.is_object()) continue;
        if (is_true(value, "horizontal")) filters.emplace_back("hflip");
        if (is_true(value, "vertical")) filters.emplace_back("vflip");
      } else if (name == "rotate") {
        const auto degrees = rotation_degrees(value);
        if (!degrees) continue;
        // C++ % keeps the dividend's sign: 450 gives 90, -450 gives -90, and multiples of 360 fall
        // to default and add nothing.
        switch (*degrees % 360) {
          case 90:
          case -270:
            filters.emplace_back("transpose=1");
            break;
          case 180:
          case -180:
            // A half turn is written as both flips.
            filters.emplace_back("hflip,vflip");
            break;
          case 270:
          case -90:
            filters.emplace_back("transpose=2");
            break;
          default:
            break;
        }
      } else if (name == "crop") {
        // A later crop replaces an earlier one, and its place in the list does not matter: the
        // crop always follows every flip and rotation.
        crop = value;
      }
    }
  }
  if (crop) {
    filters.push_back(fmt::format("crop={}:{}:{}:{}", crop_member(*crop, "width"),
                                  crop_member(*crop, "height"), crop_member(*crop, "left"),
                                  crop_member(*crop, "top")));
  }
  // Joined with commas; when nothing counts, the result is an empty string.
  return fmt::format("{}", fmt::join(filters, ","));
}

std::string compression_filter_chain(
    const std::optional<json>& transforms_history,
    const std::optional<std::array<std::uint32_t, 2>>& dimensions) {
  const std::string transforms =
      transforms_history ? build_ffmpeg_filters(*transforms_history) : std::string();
  const std::string size =
      dimensions ? fmt::format("scale={}:{},{}", (*dimensions)[0], (*dimensions)[1], kPadFilter)
                 : std::string(kPadFilter);
  // For example, hflip with 1280x720 gives "hflip,scale=1280:720,pad=...", and no transforms with
  // no dimensions give the pad alone.
  return transforms.empty() ? size : transforms + "," + size;
}

}  // namespace lib::ffmpeg
