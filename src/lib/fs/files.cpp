#include "lib/fs/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "framework/core/durable_file.h"
#include "framework/core/errors.h"
#include "framework/core/unique_fd.h"
#include "imagelib/image_library.h"
#include "lib/fs/mime_sniffer.h"
#include "lib/fs/partial_file.h"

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

constexpr const char* kSameFileText = "The source and the target are the same file.";

// The file that writing to `path` reaches: `path` itself, or the file its symbolic link (or chain
// of links) points to, so that replacing it keeps each link a link. The file need not exist.
framework::Result<std::string> write_target(std::string path) {
  for (int links = 0; links < 40; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return fail(io_error_text(errno));
    if (static_cast<std::size_t>(n) >= target.size()) continue;  // it changed: read it again
    target.resize(static_cast<std::size_t>(n));
    path = target.starts_with('/') ? target
                                   : (std::filesystem::path(path).parent_path() / target).string();
  }
  return fail(io_error_text(ELOOP));
}

}  // namespace

std::optional<std::string> special_file_refusal(mode_t mode) {
  if (S_ISFIFO(mode)) return "The path names a named pipe, not a file.";
  if (S_ISSOCK(mode)) return "The path names a socket, not a file.";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "The path names a device, not a file.";
  return std::nullopt;
}

std::optional<std::string> special_file_at(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return special_file_refusal(st.st_mode);
}

framework::Result<Fd> open_for_reading(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (!fd) {
    const int err = errno;
    // A socket cannot be opened at all (ENXIO); say what it is rather than "No such device".
    if (::stat(path.c_str(), &st) == 0) {
      if (auto refusal = special_file_refusal(st.st_mode)) return fail(*refusal);
    }
    return fail(io_error_text(err));
  }
  if (::fstat(fd.get(), &st) != 0) return fail(io_error_text(errno));
  if (auto refusal = special_file_refusal(st.st_mode)) return fail(*refusal);
  return fd;
}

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
  auto fd = open_for_reading(path);
  if (!fd) return fail(fd.error());
  auto size = imagelib::read_dimensions(fd->get(), path);
  if (!size) return fail(size.error());
  return framework::U32Pair{size->width, size->height};
}

framework::Status copy_file(const std::string& from, const std::string& to) {
  auto in = open_for_reading(from);
  if (!in) return fail(in.error());
  struct stat source {};
  if (::fstat(in->get(), &source) != 0) return os_error(errno);
  if (S_ISDIR(source.st_mode)) return os_error(EISDIR);
  if (!S_ISREG(source.st_mode)) return os_error(EINVAL);
  auto same_as_source = [&source](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_dev == source.st_dev &&
           st.st_ino == source.st_ino;
  };

  auto resolved = write_target(to);
  if (!resolved) return fail(resolved.error());
  const std::string& target = *resolved;
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) {
    if (existing.st_dev == source.st_dev && existing.st_ino == source.st_ino)
      return fail(kSameFileText);
    if (S_ISDIR(existing.st_mode)) return os_error(EISDIR);
    if (auto refusal = special_file_refusal(existing.st_mode)) return fail(*refusal);
  }

  // The copy goes into a fresh file beside the target and replaces it only once it is whole, so
  // a copy that fails part-way (a full disk, an I/O error) leaves the old target as it was.
  const std::filesystem::path folder = std::filesystem::path(target).parent_path();
  tidy_partials(folder);
  auto partial = PartialFile::create(folder, source.st_mode & 07777);
  if (!partial) return fail(partial.error());
  if (auto copied = copy_content(in->get(), partial->fd()); !copied) return copied;
  // On the disk before it replaces the old file: the caller may delete the source next.
  if (auto finished = partial->finish(); !finished) return finished;
  // The fresh file is never the source, so the rename would replace a source that became the
  // target under another name meanwhile, and a move would then delete the only copy.
  if (same_as_source(target)) return fail(kSameFileText);
  if (auto renamed = partial->commit(target); !renamed) return renamed;
  // The new name on the disk too before the caller deletes the source.
  return framework::sync_folder(folder);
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
