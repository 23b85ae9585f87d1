#pragma once
// The records that cross to the interface, with their JSON forms. Key order is part of the
// contract: every to_json writes the keys in the documented order.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "framework/core/result.h"

namespace lib::domain {

using framework::Json;

struct EncoderOption {
  std::string id;
  std::string label;
  bool is_hardware = false;
};

struct VideoCompressionProgress {
  std::string video_id;
  std::string file_name;
  std::string current_duration;
};

struct CancelInProgressCompressionPayload {
  std::string video_id;
};

struct VideoCompressionResult {
  std::string file_name;
  std::string file_path;
  std::string actual_encoder;
  std::string actual_encoder_label;
  bool did_fallback_to_cpu = false;
};

struct VideoInfo {
  std::optional<std::string> duration;
  std::optional<std::array<std::uint32_t, 2>> dimensions;
  std::optional<float> fps;
};

struct VideoThumbnail {
  std::string id;
  std::string file_name;
  std::string file_path;
};

struct ImageCompressionResult {
  std::string file_name;
  std::string file_path;
  std::uint64_t original_size = 0;
  std::uint64_t compressed_size = 0;
};

struct FileMetadata {
  std::string path;
  std::string file_name;
  std::string mime_type;
  std::string extension;
  std::uint64_t size = 0;
};

Json to_json(const EncoderOption& v);
Json to_json(const VideoCompressionProgress& v);
Json to_json(const CancelInProgressCompressionPayload& v);
Json to_json(const VideoCompressionResult& v);
// fps is written as the shortest text that reads back as the same 32-bit float ("25.0",
// "29.97"); a value that is not finite is written as null.
Json to_json(const VideoInfo& v);
Json to_json(const VideoThumbnail& v);
Json to_json(const ImageCompressionResult& v);
Json to_json(const FileMetadata& v);

// The JSON number of a 32-bit float as its shortest decimal text reads back as a double, so
// that 29.97f is written 29.97 and not 29.969999313354492. nullopt when not finite.
std::optional<double> shortest_float(float value);

}  // namespace lib::domain
