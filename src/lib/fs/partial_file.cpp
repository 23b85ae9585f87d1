#include "lib/fs/partial_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <mutex>
#include <vector>

#include "framework/core/errors.h"
#include "text/ascii.h"

namespace lib::fs {

using framework::fail;
using framework::io_error_text;
using Fd = framework::UniqueFd;

namespace {

constexpr std::string_view kPrefix = ".vorthanex-";
constexpr std::size_t kRandomLength = 6;  // mkostemp's XXXXXX

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string folder_text(const std::filesystem::path& folder) {
  return folder.empty() ? std::string(".") : folder.string();
}

// Removes `name` from the folder `dir` if it is a stale partial file. The lock taken here keeps
// a copy from claiming the file between the checks and the removal.
void remove_if_stale(int dir, const char* name, std::time_t now) {
  struct stat seen {};
  if (::fstatat(dir, name, &seen, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISREG(seen.st_mode) || seen.st_uid != ::geteuid()) return;
  if (now - seen.st_mtime < kStaleAfter.count()) return;
  Fd fd(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened {};
  if (!fd || ::fstat(fd.get(), &opened) != 0 || !same_file(seen, opened)) return;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;  // a copy is alive, or no locks here
  struct stat still {};
  if (::fstatat(dir, name, &still, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(still, opened)) return;
  ::unlinkat(dir, name, 0);
}

}  // namespace

bool is_partial_name(std::string_view name) {
  if (name.size() != kPrefix.size() + kRandomLength || !name.starts_with(kPrefix)) return false;
  for (char c : name.substr(kPrefix.size())) {
    if (!framework::is_ascii_alpha(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

void remove_stale_partials(const std::filesystem::path& folder) {
  Fd dir(::open(folder_text(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return;
  const int listing_fd = ::dup(dir.get());
  if (listing_fd < 0) return;
  DIR* listing = ::fdopendir(listing_fd);
  if (!listing) {
    ::close(listing_fd);
    return;
  }
  // Names first, the checks after: removing while listing may skip entries.
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(listing)) {
    if (is_partial_name(entry->d_name)) candidates.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  const std::time_t now = std::time(nullptr);
  for (const auto& name : candidates) remove_if_stale(dir.get(), name.c_str(), now);
}

void tidy_partials(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat(folder_text(folder).c_str(), &st) != 0) return;
  static std::mutex mutex;
  static std::map<std::pair<dev_t, ino_t>, std::chrono::steady_clock::time_point> listed;
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex);
    auto [at, fresh] = listed.try_emplace({st.st_dev, st.st_ino}, now);
    if (!fresh) {
      if (now - at->second < kStaleAfter) return;
      at->second = now;
    }
  }
  remove_stale_partials(folder);
}

framework::Result<PartialFile> PartialFile::create(const std::filesystem::path& folder,
                                                   mode_t mode) {
  // A sweep that locked a name first (the file looked old, as when the server's clock lags) may
  // be removing it: then the next name.
  for (int attempt = 0;; ++attempt) {
    std::string path = (folder / (std::string(kPrefix) + "XXXXXX")).string();
    Fd out(::mkostemp(path.data(), O_CLOEXEC));
    if (!out) return fail(io_error_text(errno));
    const bool locked = ::flock(out.get(), LOCK_EX | LOCK_NB) == 0;
    const int lock_error = errno;
    struct stat opened {
    }, named{};
    const bool ours = ::fstat(out.get(), &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
                      same_file(opened, named);
    if (!ours || (!locked && lock_error == EWOULDBLOCK)) {
      if (attempt < 8) continue;
      return fail(io_error_text(EEXIST));
    }
    // Where the file system has no locks the copy goes on without one; kStaleAfter spares it.
    Fd lock(::dup(out.get()));
    PartialFile partial(path, std::move(out), std::move(lock));
    if (::fchmod(partial.fd(), mode) != 0) return fail(io_error_text(errno));
    return partial;
  }
}

PartialFile::~PartialFile() {
  if (!committed_ && !path_.empty()) ::unlink(path_.c_str());
}

framework::Status PartialFile::finish() {
  if (::fsync(out_.get()) != 0) return fail(io_error_text(errno));
  if (::close(out_.release()) != 0) return fail(io_error_text(errno));
  return {};
}

framework::Status PartialFile::commit(const std::string& target) {
  if (::rename(path_.c_str(), target.c_str()) != 0) return fail(io_error_text(errno));
  committed_ = true;
  lock_.reset();
  return {};
}

}  // namespace lib::fs
