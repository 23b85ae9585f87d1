#pragma once
// A fresh folder under the system's temporary folder for one test, removed with everything in
// it when the owner goes. Header only, so that every test executable can use it whatever it
// links.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

// Makes "<tmp>/<prefix>-XXXXXX" with mkdtemp; a test cannot go on without its folder, so a
// failure ends the test program.
inline std::filesystem::path make_temp_dir(const std::string& prefix) {
  std::string templ = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(templ.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  return std::filesystem::path(templ);
}

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "vorthanex-test") : path_(make_temp_dir(prefix)) {}
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
