#pragma once
// One end of a pipe to or from a child process, and the line reader that its output is read
// through.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/result.h"

namespace framework {

// Lines of a byte source (a pipe) read through a buffer of fixed size. An unterminated last line
// counts at the end of the data, where its writer has finished, and is dropped on a read error,
// where it may be cut short. One thread uses a reader at a time.
class LineReader {
 public:
  // Fills buf with up to len bytes: the count read, 0 at the end of the data, -1 on an error.
  using Source = std::function<std::ptrdiff_t(char* buf, std::size_t len)>;
  static constexpr std::size_t kBufferSize = 8192;

  // Where a line ends.
  enum class Split {
    kAtLineFeed,  // after the first "\n"
    // After the first "\n"; when the buffered data holds none, after the first "\r" as well: a
    // progress display rewrites its line with "\r" and may not send "\n" for a long time.
    kAtLineFeedElseReturn,
  };

  explicit LineReader(Source source, std::size_t buffer_size = kBufferSize);
  // Reads from a file descriptor (not owned), retrying interrupted reads.
  static LineReader from_fd(int fd, std::size_t buffer_size = kBufferSize);
  static Source fd_source(int fd);
  // A moved-from reader is at the end of its data.
  LineReader(LineReader&& other) noexcept;
  LineReader& operator=(LineReader&& other) noexcept;

  // The next line with its terminator; nullopt at the end of the data or on a read error.
  std::optional<std::string> read_terminated_line(Split split);

  // The next line split at "\n", without it and without a "\r" right before it.
  std::optional<std::string> read_line();

  // The source is read no more: what is buffered is still returned, then the end.
  void end();
  // True once the source has reported its end or an error, or end() was called.
  bool ended() const { return done_; }
  // The bytes buffered and not yet returned, which the reader then no longer holds.
  std::string take_buffered();

 private:
  bool fill();  // false at the end or on an error (failed_ tells which)

  Source source_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool failed_ = false;
  bool done_ = false;
};

class Pipe {
 public:
  explicit Pipe(int fd);
  Pipe(Pipe&& other) noexcept;
  Pipe& operator=(Pipe&& other) noexcept;
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe();

  int fd() const { return fd_; }
  // Next line without its "\n" (a trailing "\r" is kept); the last unterminated piece is
  // returned as a line; nullopt at end of stream or on a read error.
  std::optional<std::string> read_line();
  // Everything up to the end of the stream, including what read_line has buffered.
  Result<std::string> read_all();
  Status write_all(std::string_view data);
  void close();

 private:
  int fd_ = -1;
  LineReader lines_;
};

}  // namespace framework
