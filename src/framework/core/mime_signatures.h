#pragma once
// MIME types from a file's leading bytes: a small signature table of common image, video, audio
// and archive formats, named by their standard MIME names ("image/png", "video/mp4", ...).
// Content that matches no signature has no type (the empty text). The file commands' `mimeType`
// and the asset protocol's content type both come from this one table.
#include <cstddef>
#include <span>
#include <string_view>

namespace framework::mime {

// The leading bytes that hold every signature of the table (the furthest is an MPEG transport
// stream's third packet at 376); a shorter head may leave a type unknown.
inline constexpr std::size_t kSignatureLength = 512;

// The type of content starting with `head`; empty when unknown.
std::string_view sniff(std::span<const unsigned char> head);

}  // namespace framework::mime
