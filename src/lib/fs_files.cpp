#include "lib/fs_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "framework/core/errors.h"
#include "framework/core/unique_fd.h"
#include "imagelib/image_library.h"
#include "lib/mime_sniffer.h"

namespace lib::fs {

using framework::fail;
using framework::io_error_text;

namespace {

using Fd = framework::UniqueFd;

framework::Status os_error(int err) { return fail(io_error_text(err)); }

// Copies the rest of `in` to `out`. copy_file_range lets the kernel (or the file system, with
// reflinks) do the work; where it cannot between these two files, plain reads and writes do.
framework::Status copy_content(int in, int out) {
  bool kernel_copy = true;
  std::vector<char> buffer;
  for (;;) {
    if (kernel_copy) {
      const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1u << 30, 0);
      if (n > 0) continue;
      if (n == 0) return {};
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
          errno != EPERM) {
        return os_error(errno);
      }
      kernel_copy = false;
      buffer.resize(1u << 20);
    }
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) return {};
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return os_error(errno);
      }
      done += w;
    }
  }
}

}  // namespace

std::optional<std::string> file_name_of(std::string_view path) {
  std::optional<std::string_view> last;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(at, end - at);
    if (!part.empty() && part != ".") last = part;
    at = end + 1;
  }
  if (!last || *last == "..") return std::nullopt;
  return std::string(*last);
}

std::optional<std::string> extension_of(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(file_name.substr(dot + 1));
}

framework::Result<domain::FileMetadata> get_file_metadata(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail("File does not exist in the given path.");
  auto mime = mime::sniff_file(path);
  if (!mime) return fail(mime.error());
  auto name = file_name_of(path);
  if (!name) return fail("The path has no file name.");
  auto extension = extension_of(*name);
  if (!extension) return fail("The file name has no extension.");
  return domain::FileMetadata{
      .path = path,
      .file_name = std::move(*name),
      .mime_type = std::move(*mime),
      .extension = std::move(*extension),
      .size = static_cast<std::uint64_t>(st.st_size),
  };
}

framework::Result<framework::U32Pair> get_image_dimension(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail("Image does not exist in the given path.");
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(io_error_text(errno));
  auto size = imagelib::read_dimensions(fd.get(), path);
  if (!size) return fail(size.error());
  return framework::U32Pair{size->width, size->height};
}

framework::Status copy_file(const std::string& from, const std::string& to) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return os_error(errno);
  struct stat source {};
  if (::fstat(in.get(), &source) != 0) return os_error(errno);
  if (S_ISDIR(source.st_mode)) return os_error(EISDIR);
  if (!S_ISREG(source.st_mode)) return os_error(EINVAL);
  const mode_t permissions = source.st_mode & 07777;
  // Not O_TRUNC: `to` may be `from` under another name, and truncating it would destroy the
  // only copy before we could tell.
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, permissions));
  if (!out) return os_error(errno);
  struct stat target {};
  if (::fstat(out.get(), &target) != 0) return os_error(errno);
  if (target.st_dev == source.st_dev && target.st_ino == source.st_ino) return {};
  if (::ftruncate(out.get(), 0) != 0) return os_error(errno);
  if (::fchmod(out.get(), permissions) != 0) return os_error(errno);
  if (auto copied = copy_content(in.get(), out.get()); !copied) return copied;
  if (::close(out.release()) != 0) return os_error(errno);
  return {};
}

framework::Status delete_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return os_error(errno);
  return {};
}

// mkdir(2) of the whole path first, and of the parents only when it reports one missing, so the
// failure is the system's own for the path asked for: "File exists" for a file at `path`,
// "Not a directory" for a file in place of a parent.
framework::Status create_directory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  const int err = errno;
  struct stat st {};
  if (err != ENOENT) {
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return os_error(err);
  }
  const std::string parent = std::filesystem::path(path).parent_path().string();
  if (parent.empty() || parent == path) return os_error(err);
  if (auto made = create_directory(parent); !made) return made;
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  if (errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  return os_error(errno);
}

}  // namespace lib::fs
