#pragma once
// Input files for the decoders, and all-or-nothing writes for the optimiser.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "optimizer/error.h"

namespace optimizer {

// A file's bytes as the decoders see them. A file of up to kReadWholeBytes is read into memory;
// a larger one is mapped, so that only the pages a decoder actually reads take memory, and the
// kernel can drop those again as they are clean: memory follows the decoded image, not the
// file's size (a small picture at the start of a huge file costs a few pages). A mapped file
// that another process truncates while it is decoded would fault (SIGBUS) where a read comes up
// short; the mapping is watched (mapped_inputs.h), so the decoder reads zeros there instead and
// changed() says so: a caller that asks it after decoding throws the result away.
class InputFile {
 public:
  static constexpr uint64_t kReadWholeBytes = 64ull << 20;

  InputFile() = default;
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  std::span<const uint8_t> bytes() const { return map_ ? mapped_ : std::span(data_); }
  bool mapped() const { return map_ != nullptr; }
  // True when part of the mapped file went away while it was read (it was truncated, or its
  // medium failed), before or after release(): what was decoded from it is not the file.
  bool changed() const;
  // Gives the memory back before the caller's next large allocation; bytes() is empty after.
  void release();

 private:
  friend Result<InputFile> open_input(const std::filesystem::path& path);
  std::vector<uint8_t> data_;
  void* map_ = nullptr;
  std::span<const uint8_t> mapped_;
  int watch_ = -1;
  bool changed_ = false;
};

// What a caller reports when changed() is true: "Failed to read input file: the file changed
// while it was read" (kReadFailed).
Error changed_input_error();

// For a decoder that reads a mapped input once from start to end: gives the pages that lie wholly
// inside data[from, to) back to the kernel. They are clean, so reading them again maps them again;
// the decoder's resident memory stays at a window however long the file. REQUIRES: `data` is
// the bytes() of a mapped InputFile.
void release_mapped(std::span<const uint8_t> data, size_t from, size_t to);

// A missing path or a folder fails with "Unknown file type or file not found" (10000), as there
// is no content to recognise; other OS failures with kReadFailed.
Result<InputFile> open_input(const std::filesystem::path& path);

// Writes `data` to a fresh file beside `path`, flushes it to the disk and renames it over `path`,
// so the path holds either its old content or the whole new one, even after a crash. Fails with
// kWriteFailed and the OS text; the fresh file is then removed.
Status write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> data);

}  // namespace optimizer
