#include "optimizer/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace optimizer {

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

Error write_error(int err) {
  return Error{std::string("Failed to write output file: ") + std::strerror(err), kWriteFailed};
}

}  // namespace

Result<std::vector<uint8_t>> read_file(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a named pipe must not wait for a writer; fstat then refuses it.
  Fd f{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (f.fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
      return Error{"Unknown file type or file not found", kUnknownFileType};
    return Error{std::string("Failed to read input file: ") + std::strerror(errno), kReadFailed};
  }
  struct stat st {};
  if (::fstat(f.fd, &st) != 0)
    return Error{std::string("Failed to read input file: ") + std::strerror(errno), kReadFailed};
  if (!S_ISREG(st.st_mode)) return Error{"Unknown file type or file not found", kUnknownFileType};
  std::vector<uint8_t> data;
  try {
    data.resize(static_cast<size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    return Error{"Failed to read input file: not enough memory", kReadFailed};
  }
  size_t got = 0;
  while (got < data.size()) {
    ssize_t n = ::read(f.fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      return Error{std::string("Failed to read input file: ") + std::strerror(errno), kReadFailed};
    if (n == 0) break;  // the file shrank while we read it
    got += static_cast<size_t>(n);
  }
  data.resize(got);
  return data;
}

Status write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> data) {
  std::string tmp = path.string() + ".XXXXXX";
  Fd f{::mkostemp(tmp.data(), O_CLOEXEC)};
  if (f.fd < 0) return write_error(errno);
  auto fail = [&](int err) {
    ::unlink(tmp.c_str());
    return write_error(err);
  };
  if (::fchmod(f.fd, 0644) != 0) return fail(errno);
  size_t put = 0;
  while (put < data.size()) {
    ssize_t n = ::write(f.fd, data.data() + put, data.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    put += static_cast<size_t>(n);
  }
  int fd = f.fd;
  f.fd = -1;
  if (::close(fd) != 0) return fail(errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(errno);
  return {};
}

}  // namespace optimizer
