/*
 * Turns each interface record into a JSON object with camel-cased keys, written in the order of
 * the struct's fields. The optional video facts become null when absent. The frame rate goes
 * through shortest_float, so a 32-bit rate is written as its shortest decimal rather than the
 * float's widened value.
 */
#include "lib/domain/records.h"

#include <charconv>
#include <cmath>

namespace lib::domain {

Json to_json(const EncoderOption& v) {
  return Json{{"id", v.id}, {"label", v.label}, {"isHardware", v.is_hardware}};
}

Json to_json(const VideoCompressionProgress& v) {
  return Json{
      {"videoId", v.video_id}, {"fileName", v.file_name}, {"currentDuration", v.current_duration}};
}

Json to_json(const CancelInProgressCompressionPayload& v) { return Json{{"videoId", v.video_id}}; }

Json to_json(const VideoCompressionResult& v) {
  return Json{{"fileName", v.file_name},
              {"filePath", v.file_path},
              {"actualEncoder", v.actual_encoder},
              {"actualEncoderLabel", v.actual_encoder_label},
              {"didFallbackToCpu", v.did_fallback_to_cpu}};
}

std::optional<double> shortest_float(float value) {
  if (!std::isfinite(value)) return std::nullopt;
  char buf[64];
  // to_chars with no format or precision writes the shortest text that reads back as the same
  // float, and 64 bytes hold any float's text.
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  // from_chars, not strtod: GTK sets the locale from the environment, and a comma-decimal
  // locale would read "29.97" as 29.
  double back = 0;
  // The result is not checked because the text was just written by to_chars and parses in full;
  // reading it as a double keeps those digits.
  std::from_chars(buf, res.ptr, back);
  return back;
}

Json to_json(const VideoInfo& v) {
  Json out = Json::object();
  out["duration"] = v.duration ? Json(*v.duration) : Json(nullptr);
  // The pair is written as a two-element array in stored order.
  out["dimensions"] =
      v.dimensions ? Json::array({(*v.dimensions)[0], (*v.dimensions)[1]}) : Json(nullptr);
  // An absent rate and a non-finite one both end up as null here.
  std::optional<double> fps = v.fps ? shortest_float(*v.fps) : std::nullopt;
  out["fps"] = fps ? Json(*fps) : Json(nullptr);
  return out;
}

Json to_json(const VideoThumbnail& v) {
  return Json{{"id", v.id}, {"fileName", v.file_name}, {"filePath", v.file_path}};
}

Json to_json(const ImageCompressionResult& v) {
  return Json{{"fileName", v.file_name},
              {"filePath", v.file_path},
              {"originalSize", v.original_size},
              {"compressedSize", v.compressed_size}};
}

Json to_json(const FileMetadata& v) {
  return Json{{"path", v.path},
              {"fileName", v.file_name},
              {"mimeType", v.mime_type},
              {"extension", v.extension},
              {"size", v.size}};
}

}  // namespace lib::domain
