#pragma once
// Content type of a served asset: from the bytes' signature where they have a known one (PNG,
// JPEG, TrueType/OpenType, HTML), else from the key's last extension. Every ".js"/".mjs" key is
// JavaScript whatever its bytes: module scripts are refused under any other type.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace framework::protocols {

std::string content_type_for(std::string_view key, std::span<const std::uint8_t> bytes);

}  // namespace framework::protocols
