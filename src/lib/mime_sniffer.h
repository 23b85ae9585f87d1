#pragma once
// MIME types from a file's leading bytes: a small signature table of common image, video, audio
// and archive formats, named by their standard MIME names ("image/png", "video/mp4", ...).
// Content that matches no signature has no type (the empty text).
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "framework/core/result.h"

namespace lib::mime {

// How many leading bytes sniff_file() reads.
inline constexpr std::size_t kSniffLength = 8192;

// The type of content starting with `head`; empty when unknown.
std::string_view sniff(std::span<const unsigned char> head);

// Opens the file and sniffs its first kSniffLength bytes. Fails with the operating system's text
// when the file cannot be opened or read (a folder, no read permission), and refuses a named
// pipe, socket or device as lib::fs::open_for_reading does.
framework::Result<std::string> sniff_file(const std::filesystem::path& path);

}  // namespace lib::mime
