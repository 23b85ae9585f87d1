#pragma once
// The path scope of the file-system service: which paths the interface may reach through it.
// Thread-safe; widened at run time, never narrowed.
#include <filesystem>
#include <mutex>
#include <vector>

namespace framework {

class FsScope {
 public:
  // The folder itself and its direct entries; with `recursive`, everything below it too.
  void allow_directory(const std::filesystem::path& dir, bool recursive);
  void allow_file(const std::filesystem::path& file);
  // Compares lexically normalised absolute paths.
  bool is_allowed(const std::filesystem::path& path) const;

 private:
  enum class Kind { File, Children, Tree };
  struct Entry {
    std::filesystem::path path;
    Kind kind;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> allowed_;
};

}  // namespace framework
