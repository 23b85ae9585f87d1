#include "lib/ffmpeg/input_echo.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace lib::ffmpeg {

std::string echoed_path(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x08 || (byte > 0x0D && byte < 0x20)) c = '?';
  }
  return out;
}

namespace {

class AfterInputLine {
 public:
  AfterInputLine(framework::LineReader::Source raw, std::string_view path)
      : raw_(std::move(raw)), line_end_("from '" + echoed_path(path) + "':\n") {}

  std::ptrdiff_t read(char* buf, std::size_t len) {
    if (!found_ && (ended_ || !find_line_end())) return end_;
    if (pending_.empty()) return raw_(buf, len);
    const std::size_t n = std::min(len, pending_.size());
    std::memcpy(buf, pending_.data(), n);
    pending_.erase(0, n);
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  // Reads until the end of the naming line has been seen; false at the end of `raw` before it.
  bool find_line_end() {
    char chunk[framework::LineReader::kBufferSize];
    for (;;) {
      const std::ptrdiff_t n = raw_(chunk, sizeof chunk);
      if (n <= 0) {
        ended_ = true;
        end_ = n;
        return false;
      }
      pending_.append(chunk, static_cast<std::size_t>(n));
      if (const auto at = pending_.find(line_end_); at != std::string::npos) {
        pending_.erase(0, at + line_end_.size());
        found_ = true;
        return true;
      }
      // Only a tail shorter than the line's end can still begin it.
      if (pending_.size() >= line_end_.size()) {
        pending_.erase(0, pending_.size() - line_end_.size() + 1);
      }
    }
  }

  framework::LineReader::Source raw_;
  std::string line_end_;
  std::string pending_;
  bool found_ = false;
  bool ended_ = false;
  std::ptrdiff_t end_ = 0;  // what `raw` returned at its end: 0, or -1 for an error
};

}  // namespace

framework::LineReader::Source after_input_line(framework::LineReader::Source raw,
                                               std::string_view path) {
  auto state = std::make_shared<AfterInputLine>(std::move(raw), path);
  return [state](char* buf, std::size_t len) { return state->read(buf, len); };
}

}  // namespace lib::ffmpeg
