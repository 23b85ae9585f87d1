#pragma once
// Line reading over a byte source (a pipe) through a buffer of fixed size, in the two forms that
// FFmpeg's output is read in. One thread uses a reader at a time.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lib::ffmpeg {

class LineReader {
 public:
  // Fills buf with up to len bytes: the count read, 0 at the end of the data, -1 on an error.
  using Source = std::function<std::ptrdiff_t(char* buf, std::size_t len)>;
  static constexpr std::size_t kBufferSize = 8192;

  explicit LineReader(Source source, std::size_t buffer_size = kBufferSize);
  // Reads from a file descriptor (not owned), retrying interrupted reads.
  static LineReader from_fd(int fd, std::size_t buffer_size = kBufferSize);
  static Source fd_source(int fd);

  // The progress form: a line ends after the first line feed and keeps it; when the buffered
  // data holds no line feed, a carriage return ends the line as well. Returns nullopt at the end
  // of the data or on a read error (a partial line before an error is dropped, one before the
  // end is returned).
  std::optional<std::string> read_terminated_line();

  // The description form: a line ends at "\n", which is removed together with a "\r" right
  // before it; a last line without "\n" counts. nullopt at the end or on a read error.
  std::optional<std::string> read_line();

 private:
  bool fill();  // false at the end or on an error (failed_ tells which)

  Source source_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool failed_ = false;
  bool done_ = false;
};

}  // namespace lib::ffmpeg
