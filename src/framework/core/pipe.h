#pragma once
// One end of a pipe to or from a child process. Owns its descriptor (close-on-exec).
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/result.h"

namespace framework {

class Pipe {
 public:
  explicit Pipe(int fd) : fd_(fd) {}
  Pipe(Pipe&& other) noexcept;
  Pipe& operator=(Pipe&& other) noexcept;
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe();

  int fd() const { return fd_; }
  // Next line without its "\n" (a trailing "\r" is kept); the last unterminated piece is
  // returned as a line; nullopt at end of stream or on a read error.
  std::optional<std::string> read_line();
  // Everything up to the end of the stream.
  Result<std::string> read_all();
  Status write_all(std::string_view data);
  void close();

 private:
  int fd_ = -1;
  std::string buffer_;
  bool eof_ = false;
};

}  // namespace framework
