#pragma once
// A file's MIME type from its leading bytes, by the signature table of framework/core
// (mime_signatures.h). Content that matches no signature has no type (the empty text).
#include <filesystem>
#include <string>

#include "framework/core/result.h"

namespace lib::mime {

// Opens the file and sniffs its first framework::mime::kSignatureLength bytes. Fails with the
// operating system's text when the file cannot be opened or read (a folder, no read permission),
// and refuses a named pipe, socket or device as lib::fs::open_for_reading does.
framework::Result<std::string> sniff_file(const std::filesystem::path& path);

}  // namespace lib::mime
