/*
 * Maps an empty answer from the signature sniffer to the generic binary type, so callers always
 * get a type.
 */
#include "framework/protocols/asset_content_type.h"

#include "framework/core/mime_signatures.h"

namespace framework::protocols {

std::string sniff_content_type(std::span<const unsigned char> head) {
  const std::string_view type = mime::sniff(head);
  return type.empty() ? "application/octet-stream" : std::string(type);
}

}  // namespace framework::protocols
