/*
 * Reads lines from a Source through one reused buffer. begin_ and end_ mark the unread part.
 * fill() refills the buffer only when it is empty, and records the end or an error in done_ and
 * failed_, so the source is not called again after it ends. Both readers share that loop and
 * differ only in where a line stops and what they keep of its ending.
 */
#include "lib/ffmpeg/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lib::ffmpeg {

LineReader::LineReader(Source source, std::size_t buffer_size)
    : source_(std::move(source)), buffer_(buffer_size == 0 ? 1 : buffer_size) {}

LineReader::Source LineReader::fd_source(int fd) {
  return [fd](char* buf, std::size_t len) -> std::ptrdiff_t {
    for (;;) {
      const ssize_t n = ::read(fd, buf, len);
      if (n >= 0) return n;
      // A read interrupted by a signal is retried; any other error ends the data with -1.
      if (errno != EINTR) return -1;
    }
  };
}

LineReader LineReader::from_fd(int fd, std::size_t buffer_size) {
  return LineReader(fd_source(fd), buffer_size);
}

bool LineReader::fill() {
  if (done_) return false;
  const std::ptrdiff_t n = source_(buffer_.data(), buffer_.size());
  if (n <= 0) {
    done_ = true;
    failed_ = n < 0;
    return false;
  }
  begin_ = 0;
  end_ = static_cast<std::size_t>(n);
  return true;
}

std::optional<std::string> LineReader::read_terminated_line() {
  std::string line;
  for (;;) {
    if (begin_ == end_ && !fill()) {
      // A partial line cut off by a read error is dropped; one cut off by the end of the data is
      // returned.
      if (failed_ || line.empty()) return std::nullopt;
      return line;
    }
    const char* start = buffer_.data() + begin_;
    const std::size_t avail = end_ - begin_;
    const void* stop = std::memchr(start, '\n', avail);
    // The carriage return counts only when the buffer holds no line feed, so "a\rb\n" read at once
    // is a single line, while "a\r" alone ends at the \r.
    if (stop == nullptr) stop = std::memchr(start, '\r', avail);
    if (stop != nullptr) {
      const std::size_t used = static_cast<const char*>(stop) - start + 1;
      line.append(start, used);
      begin_ += used;
      return line;
    }
    line.append(start, avail);
    begin_ = end_;
  }
}

std::optional<std::string> LineReader::read_line() {
  std::string line;
  for (;;) {
    if (begin_ == end_ && !fill()) {
      if (failed_ || line.empty()) return std::nullopt;
      return line;
    }
    const char* start = buffer_.data() + begin_;
    const std::size_t avail = end_ - begin_;
    const void* stop = std::memchr(start, '\n', avail);
    if (stop != nullptr) {
      const std::size_t used = static_cast<const char*>(stop) - start + 1;
      line.append(start, used - 1);
      begin_ += used;
      // "abc\r\n" gives "abc"; a \r elsewhere in the line stays.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    line.append(start, avail);
    begin_ = end_;
  }
}

}  // namespace lib::ffmpeg
