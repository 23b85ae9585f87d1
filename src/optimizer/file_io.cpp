/*
 * Opens inputs by reading small files into a vector and mapping large ones under a watch from
 * mapped_inputs, and writes outputs through a temporary file that is flushed and renamed. An
 * InputFile owns either the vector or the mapping with its watch slot; moves hand these over and
 * leave the source empty. Errors carry the strerror text with kReadFailed or kWriteFailed.
 */
#include "optimizer/file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "optimizer/mapped_inputs.h"

namespace optimizer {

namespace {

// Closes the descriptor when the guard leaves scope, so every early return here frees it; setting
// fd to -1 hands ownership off.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

Error read_error(int err) {
  return Error{std::string("Failed to read input file: ") + std::strerror(err), kReadFailed};
}

Error write_error(int err) {
  return Error{std::string("Failed to write output file: ") + std::strerror(err), kWriteFailed};
}

}  // namespace

InputFile::InputFile(InputFile&& other) noexcept
    : data_(std::move(other.data_)),
      map_(other.map_),
      mapped_(other.mapped_),
      watch_(other.watch_),
      changed_(other.changed_) {
  // The moved-from object must not unmap, unwatch or report this mapping from its destructor.
  other.map_ = nullptr;
  other.mapped_ = {};
  other.watch_ = -1;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    // The target's own mapping and watch are given up before it takes the other's.
    release();
    data_ = std::move(other.data_);
    map_ = other.map_;
    mapped_ = other.mapped_;
    watch_ = other.watch_;
    changed_ = other.changed_;
    other.map_ = nullptr;
    other.mapped_ = {};
    other.watch_ = -1;
  }
  return *this;
}

InputFile::~InputFile() { release(); }

bool InputFile::changed() const { return changed_ || mapped_inputs::changed(watch_); }

void InputFile::release() {
  // Watched until the very end: the handler must never map zeros over memory that is no longer
  // this file's.
  if (watch_ >= 0) changed_ = mapped_inputs::unwatch(watch_) || changed_;
  watch_ = -1;
  if (map_) ::munmap(map_, mapped_.size());
  map_ = nullptr;
  mapped_ = {};
  data_.clear();
  data_.shrink_to_fit();
}

void release_mapped(std::span<const uint8_t> data, size_t from, size_t to) {
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto base = reinterpret_cast<uintptr_t>(data.data());
  // The start rounds up and the end rounds down to page boundaries, so only whole pages inside the
  // range are dropped: with 4096-byte pages, base 0, from 100 and to 9000 give start 4096 and end
  // 8192, one page.
  const uintptr_t start = (base + from + page - 1) / page * page;
  const uintptr_t end = (base + std::min(to, data.size())) / page * page;
  if (end > start)
    ::madvise(reinterpret_cast<void*>(start), static_cast<size_t>(end - start), MADV_DONTNEED);
}

Error changed_input_error() {
  return Error{"Failed to read input file: the file changed while it was read", kReadFailed};
}

Result<InputFile> open_input(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a named pipe must not wait for a writer; fstat then refuses it.
  Fd f{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (f.fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
      return Error{"Unknown file type or file not found", kUnknownFileType};
    return read_error(errno);
  }
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return read_error(errno);
  // Folders, devices and pipes are refused like a missing path, as they have no content to
  // recognise.
  if (!S_ISREG(st.st_mode)) return Error{"Unknown file type or file not found", kUnknownFileType};
  InputFile in;
  const auto size = static_cast<uint64_t>(st.st_size);
  if (size > InputFile::kReadWholeBytes) {
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, f.fd, 0);
    if (map == MAP_FAILED) return read_error(errno);
    in.map_ = map;
    in.mapped_ = {static_cast<const uint8_t*>(map), static_cast<size_t>(size)};
    // A negative id means no watch slot was free; returning the error destroys `in`, whose
    // destructor unmaps it.
    in.watch_ = mapped_inputs::watch(map, static_cast<size_t>(size));
    if (in.watch_ < 0)
      return Error{"Failed to read input file: too many large files are being read at once",
                   kReadFailed};
    return in;
  }
  std::vector<uint8_t>& data = in.data_;
  try {
    data.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return Error{"Failed to read input file: not enough memory", kReadFailed};
  }
  size_t got = 0;
  while (got < data.size()) {
    ssize_t n = ::read(f.fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return read_error(errno);
    // The vector is then cut to the bytes actually read.
    if (n == 0) break;  // the file shrank while we read it
    got += static_cast<size_t>(n);
  }
  data.resize(got);
  return in;
}

Status write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> data) {
  std::string tmp = path.string() + ".XXXXXX";
  // mkostemp replaces the six X with a unique name in the same folder, so the later rename stays
  // on one file system.
  Fd f{::mkostemp(tmp.data(), O_CLOEXEC)};
  if (f.fd < 0) return write_error(errno);
  auto fail = [&](int err) {
    ::unlink(tmp.c_str());
    return write_error(err);
  };
  // mkostemp creates the file with mode 0600; it gets ordinary read permissions before it takes
  // the name.
  if (::fchmod(f.fd, 0644) != 0) return fail(errno);
  size_t put = 0;
  while (put < data.size()) {
    ssize_t n = ::write(f.fd, data.data() + put, data.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    put += static_cast<size_t>(n);
  }
  // On the disk before it takes the name: after a crash the name must not hold an empty file.
  if (::fsync(f.fd) != 0) return fail(errno);
  // The descriptor is taken from the guard before close, so a close failure is reported and the
  // descriptor is not closed twice.
  int fd = f.fd;
  f.fd = -1;
  if (::close(fd) != 0) return fail(errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(errno);
  return {};
}

}  // namespace optimizer
