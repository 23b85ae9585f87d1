/*
 * Picks the content type of a served asset from its key and bytes. A ".js" or ".mjs" extension
 * decides first, then by_signature checks the leading bytes against a few fixed signatures and an
 * HTML prologue, and only then is the key's last extension looked up in a fixed table, with
 * application/octet-stream as the fallback.
 */
#include "framework/protocols/content_type.h"

#include <algorithm>
#include <array>
#include <utility>

#include "text/ascii.h"

namespace framework::protocols {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic) {
  return bytes.size() >= magic.size() &&
         std::equal(magic.begin(), magic.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool looks_like_html(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  // A UTF-8 byte-order mark and any leading whitespace are skipped before the markup test.
  if (starts_with(bytes, "\xEF\xBB\xBF")) i = 3;  // UTF-8 byte order mark
  while (i < bytes.size() && is_ascii_space(static_cast<char>(bytes[i]))) ++i;
  std::string head;
  // At most 14 characters are taken, the length of "<!doctype html", lowercased so that "<!DOCTYPE
  // HTML>" and "<HTML>" both match.
  for (std::size_t j = i; j < bytes.size() && head.size() < 14; ++j) {
    head.push_back(ascii_lower(static_cast<char>(bytes[j])));
  }
  return head.starts_with("<!doctype html") || head.starts_with("<html");
}

std::string_view by_signature(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts_with(bytes, "\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (starts_with(bytes, "\x00\x01\x00\x00"sv) || starts_with(bytes, "true"sv)) return "font/ttf";
  if (starts_with(bytes, "OTTO"sv)) return "font/otf";
  if (looks_like_html(bytes)) return "text/html";
  return {};
}

// The lookup is a linear scan for an exact, lowercase extension; an extension missing from the
// table falls through to application/octet-stream.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kByExtension{{
    {"html", "text/html"},        {"htm", "text/html"},
    {"css", "text/css"},          {"js", "text/javascript"},
    {"mjs", "text/javascript"},   {"json", "application/json"},
    {"map", "application/json"},  {"webmanifest", "application/manifest+json"},
    {"txt", "text/plain"},        {"svg", "image/svg+xml"},
    {"png", "image/png"},         {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
    {"webp", "image/webp"},       {"ico", "image/vnd.microsoft.icon"},
    {"ttf", "font/ttf"},          {"otf", "font/otf"},
    {"woff", "font/woff"},        {"woff2", "font/woff2"},
    {"wasm", "application/wasm"}, {"mp4", "video/mp4"},
}};

// Only the last path component counts: "assets/app.Min.JS" gives "js", "a.tar.gz" gives "gz", and
// "dir.v2/readme" gives an empty string.
std::string extension_of(std::string_view key) {
  const std::size_t slash = key.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : ascii_lower(name.substr(dot + 1));
}

}  // namespace

std::string content_type_for(std::string_view key, std::span<const std::uint8_t> bytes) {
  const std::string ext = extension_of(key);
  // Decided before sniffing, so a script whose text happens to begin like HTML is still served as
  // JavaScript.
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (const std::string_view sniffed = by_signature(bytes); !sniffed.empty()) {
    return std::string(sniffed);
  }
  for (const auto& [e, type] : kByExtension) {
    if (e == ext) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace framework::protocols
