/*
 * LineReader serves lines out of a fixed buffer that it refills from a Source callable. begin_ and
 * end_ mark the unread bytes, and done_ stops all further reads after end of input, a read error
 * or end(). Pipe owns a descriptor and a LineReader over it, so read_line and read_all share one
 * buffer: read_all first takes whatever bytes lines left buffered, then reads the descriptor
 * directly.
 */
#include "framework/core/pipe.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "framework/core/errors.h"

namespace framework {

// A zero size becomes 1, so the source always gets room and a return of 0 can only mean end of
// input.
LineReader::LineReader(Source source, std::size_t buffer_size)
    : source_(std::move(source)), buffer_(buffer_size == 0 ? 1 : buffer_size) {}

// The moved-from reader is marked done, so reading it returns nothing instead of calling a
// moved-away source.
LineReader::LineReader(LineReader&& other) noexcept
    : source_(std::move(other.source_)),
      buffer_(std::move(other.buffer_)),
      begin_(std::exchange(other.begin_, 0)),
      end_(std::exchange(other.end_, 0)),
      failed_(other.failed_),
      done_(std::exchange(other.done_, true)) {}

LineReader& LineReader::operator=(LineReader&& other) noexcept {
  if (this != &other) {
    source_ = std::move(other.source_);
    buffer_ = std::move(other.buffer_);
    begin_ = std::exchange(other.begin_, 0);
    end_ = std::exchange(other.end_, 0);
    failed_ = other.failed_;
    done_ = std::exchange(other.done_, true);
  }
  return *this;
}

LineReader::Source LineReader::fd_source(int fd) {
  return [fd](char* buf, std::size_t len) -> std::ptrdiff_t {
    for (;;) {
      const ssize_t n = ::read(fd, buf, len);
      // A return of 0 means end of input and is passed on as it is. Reads cut short by a signal
      // are retried, and any other error gives -1.
      if (n >= 0) return n;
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
    // Only a negative result counts as failure; either way, done_ keeps later calls from reading
    // again.
    failed_ = n < 0;
    return false;
  }
  begin_ = 0;
  end_ = static_cast<std::size_t>(n);
  return true;
}

void LineReader::end() { done_ = true; }

std::string LineReader::take_buffered() {
  std::string rest(buffer_.data() + begin_, end_ - begin_);
  begin_ = end_;
  return rest;
}

std::optional<std::string> LineReader::read_terminated_line(Split split) {
  std::string line;
  for (;;) {
    if (begin_ == end_ && !fill()) {
      // At end of input, a last line without a terminator is still returned, but after a read
      // error a partial line is dropped.
      if (failed_ || line.empty()) return std::nullopt;
      return line;
    }
    const char* start = buffer_.data() + begin_;
    const std::size_t avail = end_ - begin_;
    const void* stop = std::memchr(start, '\n', avail);
    // With kAtLineFeedElseReturn, a carriage return ends the line only when no line feed is among
    // the unread bytes of the current buffer.
    if (stop == nullptr && split == Split::kAtLineFeedElseReturn) {
      stop = std::memchr(start, '\r', avail);
    }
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
  auto line = read_terminated_line(Split::kAtLineFeed);
  if (line && line->ends_with('\n')) {
    line->pop_back();
    // Strips a trailing "\n" and then a "\r" before it, so both "a\n" and "a\r\n" give "a".
    if (line->ends_with('\r')) line->pop_back();
  }
  return line;
}

Pipe::Pipe(int fd) : fd_(fd), lines_(LineReader::fd_source(fd)) {
  // A negative descriptor gives a reader that has already ended, so read_line returns nothing
  // without calling read.
  if (fd_ < 0) lines_.end();
}

Pipe::Pipe(Pipe&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), lines_(std::move(other.lines_)) {}

Pipe& Pipe::operator=(Pipe&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    lines_ = std::move(other.lines_);
  }
  return *this;
}

Pipe::~Pipe() { close(); }

void Pipe::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // The descriptor's number may be reused by the next open: never read it again.
  lines_.end();
}

std::optional<std::string> Pipe::read_line() {
  auto line = lines_.read_terminated_line(LineReader::Split::kAtLineFeed);
  // Unlike LineReader::read_line, only the line feed is removed here, so a "\r\n" line keeps its
  // "\r".
  if (line && line->ends_with('\n')) line->pop_back();
  return line;
}

Result<std::string> Pipe::read_all() {
  std::string out = lines_.take_buffered();
  // Once the reader has ended, only the bytes it had buffered are returned.
  if (fd_ < 0 || lines_.ended()) return out;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(io_error_text(errno));
    if (n == 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
  }
  lines_.end();
  return out;
}

Status Pipe::write_all(std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(io_error_text(errno));
    // write may take fewer bytes than asked, so the loop resumes after the written part until
    // every byte is sent.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace framework
