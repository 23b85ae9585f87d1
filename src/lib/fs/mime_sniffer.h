#pragma once
// A file's MIME type from its leading bytes, by the signature table of framework/core
// (mime_signatures.h). Content that matches no signature has no type (the empty text).
#include <cstddef>
#include <filesystem>
#include <string>

#include "framework/core/mime_signatures.h"
#include "framework/core/result.h"

namespace lib::mime {

// How many leading bytes sniff_file() reads.
inline constexpr std::size_t kSniffLength = 8192;

// The signature table itself, for callers that hold the leading bytes already.
using framework::mime::sniff;

// Opens the file and sniffs its first kSniffLength bytes. Fails with the operating system's text
// when the file cannot be opened or read (a folder, no read permission), and refuses a named
// pipe, socket or device as lib::fs::open_for_reading does.
framework::Result<std::string> sniff_file(const std::filesystem::path& path);

}  // namespace lib::mime
