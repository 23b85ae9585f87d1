#pragma once
// The H.264 encoders the engine knows, their interface ids and labels, and the FFmpeg argument
// lists for quality, tuning and the two presets. Pure values: callable from any thread.

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lib::sys::gpu {

class HwEncoder {
 public:
  // Order and values are fixed: detection and the encoder list rely on them.
  enum Value : std::uint8_t { VideoToolbox = 0, Nvenc = 1, Amf = 2, Qsv = 3, Libx264 = 4 };

  constexpr HwEncoder(Value value) : value_(value) {}  // NOLINT: implicit, like the enum itself
  constexpr operator Value() const { return value_; }

  // Maps an interface or codec id, ASCII letters in any case, to an encoder. No trimming: " cpu",
  // "auto" and "" give nothing.
  static std::optional<HwEncoder> from_id(std::string_view id);

  std::string_view codec_name() const;  // the name FFmpeg expects after "-c:v"
  std::string_view ui_id() const;       // the id exchanged with the interface
  std::string_view label() const;       // the display text
  bool is_hardware() const;
  std::string_view debug_name() const;  // the variant's name, as log records show it

  // quality: 0..100, higher is better; anything above 100 selects the fixed default level.
  std::vector<std::string> quality_args(std::uint16_t quality) const;
  // The encoder's tuning arguments followed by "-pix_fmt yuv420p -movflags +faststart"; both
  // named presets use them.
  std::vector<std::string> ironclad_extra_args() const;
  std::vector<std::string> ironclad_preset_args() const;
  std::vector<std::string> thunderbolt_preset_args() const;

 private:
  Value value_;
};

// The base rate-control level L of a quality: 36 - floor(3q/25) for q <= 100, else 28.
int quality_level(std::uint16_t quality);

}  // namespace lib::sys::gpu

template <>
struct fmt::formatter<lib::sys::gpu::HwEncoder> : fmt::formatter<std::string_view> {
  template <typename Context>
  auto format(lib::sys::gpu::HwEncoder encoder, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(encoder.debug_name(), ctx);
  }
};
