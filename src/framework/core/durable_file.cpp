/*
 * Flushes a folder's entries, and replaces a file by writing a fresh file beside it, syncing it,
 * renaming it over the target and then syncing the folder, in that order.
 */
#include "framework/core/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "framework/core/errors.h"
#include "framework/core/unique_fd.h"

namespace framework {

Status sync_folder(const std::filesystem::path& folder) {
  // A bare file name has an empty parent path, which stands for the current folder.
  const std::string name = folder.empty() ? std::string(".") : folder.string();
  UniqueFd fd(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return {};
  // EINVAL is the answer of a file system that cannot flush a folder; it counts as success.
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return fail(io_error_text(errno));
  return {};
}

Status replace_file_durably(const std::filesystem::path& path, std::string_view data) {
  std::string fresh = path.string() + ".XXXXXX";
  UniqueFd fd(::mkostemp(fresh.data(), O_CLOEXEC));
  if (!fd) return fail(io_error_text(errno));
  auto discard = [&fresh](int err) {
    ::unlink(fresh.c_str());
    return fail(io_error_text(err));
  };
  // mkostemp creates the file readable by its owner only, so the bits are set before any data is
  // written.
  if (::fchmod(fd.get(), 0644) != 0) return discard(errno);
  for (std::size_t put = 0; put < data.size();) {
    const ssize_t n = ::write(fd.get(), data.data() + put, data.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return discard(errno);
    put += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return discard(errno);
  // Some file systems (NFS, FUSE) report a failed write only here.
  if (::close(fd.release()) != 0) return discard(errno);
  if (::rename(fresh.c_str(), path.c_str()) != 0) return discard(errno);
  return sync_folder(path.parent_path());
}

}  // namespace framework
