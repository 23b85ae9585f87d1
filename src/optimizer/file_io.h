#pragma once
// Whole-file reads and all-or-nothing writes for the optimiser.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "optimizer/error.h"

namespace optimizer {

// The file's bytes. A missing path or a folder fails with "Unknown file type or file not found"
// (10000), as there is no content to recognise; other OS failures with kReadFailed.
Result<std::vector<uint8_t>> read_file(const std::filesystem::path& path);

// Writes `data` to a fresh file beside `path` and renames it over `path`, so the path holds
// either its old content or the whole new one. Fails with kWriteFailed and the OS text.
Status write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> data);

}  // namespace optimizer
