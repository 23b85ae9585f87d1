#pragma once
// The content type the asset protocol serves a local file with, told from its leading bytes
// (not its name) by the signature table of framework/core (mime_signatures.h):
// "application/octet-stream" for content the table does not know.
#include <span>
#include <string>

namespace framework::protocols {

// `head`: the file's first bytes (mime::kSignatureLength are enough for every signature).
std::string sniff_content_type(std::span<const unsigned char> head);

}  // namespace framework::protocols
