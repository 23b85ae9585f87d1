#include "framework/protocols/asset_content_type.h"

#include <cstring>
#include <string_view>

namespace framework::protocols {

namespace {

bool at(std::span<const unsigned char> head, std::size_t offset, std::string_view bytes) {
  return head.size() >= offset + bytes.size() &&
         std::memcmp(head.data() + offset, bytes.data(), bytes.size()) == 0;
}

bool contains(std::span<const unsigned char> head, std::string_view bytes) {
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  return text.find(bytes) != std::string_view::npos;
}

}  // namespace

std::string sniff_content_type(std::span<const unsigned char> head) {
  using namespace std::string_view_literals;
  if (at(head, 0, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (at(head, 0, "\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (at(head, 0, "GIF87a"sv) || at(head, 0, "GIF89a"sv)) return "image/gif";
  if (at(head, 0, "RIFF"sv) && at(head, 8, "WEBP"sv)) return "image/webp";
  if (at(head, 0, "RIFF"sv) && at(head, 8, "AVI "sv)) return "video/x-msvideo";
  if (at(head, 0, "RIFF"sv) && at(head, 8, "WAVE"sv)) return "audio/wav";
  if (at(head, 0, "II*\0"sv) || at(head, 0, "MM\0*"sv)) return "image/tiff";
  if (at(head, 0, "\0\0\1\0"sv)) return "image/x-icon";
  if (at(head, 0, "BM"sv) && head.size() >= 14) return "image/bmp";
  if (at(head, 4, "ftyp"sv)) {
    if (at(head, 8, "qt  "sv)) return "video/quicktime";
    if (at(head, 8, "avif"sv) || at(head, 8, "avis"sv)) return "image/avif";
    if (at(head, 8, "heic"sv) || at(head, 8, "heix"sv) || at(head, 8, "mif1"sv))
      return "image/heic";
    if (at(head, 8, "M4A "sv)) return "audio/mp4";
    return "video/mp4";
  }
  if (at(head, 0, "\x1A\x45\xDF\xA3"sv))
    return contains(head.first(head.size() < 64 ? head.size() : 64), "webm") ? "video/webm"
                                                                             : "video/x-matroska";
  if (at(head, 0, "OggS"sv)) return "audio/ogg";
  if (at(head, 0, "fLaC"sv)) return "audio/flac";
  if (at(head, 0, "ID3"sv)) return "audio/mpeg";
  return "application/octet-stream";
}

}  // namespace framework::protocols
