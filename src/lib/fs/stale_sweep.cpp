#include "lib/fs/stale_sweep.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "framework/core/errors.h"
#include "framework/core/unique_fd.h"
#include "handles/free_with.h"
#include "lib/fs/live_outputs.h"

namespace lib::fs {
namespace {

std::string os_text(int errnum) { return framework::io_error_text(errnum); }

using DirHandle = std::unique_ptr<DIR, handles::FreeWith<::closedir>>;

// The folder itself, never what a link there points to.
std::expected<framework::UniqueFd, std::string> open_sweep_folder(const std::string& dir) {
  // The kernel follows a link named with a trailing "/" or "/." whatever the flags say: open the
  // folder by its last name.
  std::string named = dir;
  for (;;) {
    if (named.size() > 1 && named.ends_with('/')) {
      named.pop_back();
    } else if (named.size() > 2 && named.ends_with("/.")) {
      named.resize(named.size() - 2);
    } else {
      break;
    }
  }
  const int fd = ::open(named.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return framework::UniqueFd(fd);
  const int error = errno;
  struct stat st {};
  // A link at the last name fails as "not a folder" (with O_DIRECTORY) or as a loop; both also
  // have other causes.
  if ((error == ENOTDIR || error == ELOOP) && ::lstat(named.c_str(), &st) == 0 &&
      S_ISLNK(st.st_mode)) {
    return std::unexpected(dir + " is a symbolic link, not a folder: it is not swept.");
  }
  return std::unexpected(os_text(error));
}

}  // namespace

SweepSystem SweepSystem::real() {
  SweepSystem system;
  system.now = [] {
    // The clock the file systems stamp birth times with (ext4 and tmpfs read the kernel's coarse
    // clock). Against the precise clock, a file made within one tick after this reference would
    // look older than it and could be removed. The trade: a file made in the same tick before
    // the reference has age 0, and a sweep with limit 0 keeps it.
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &ts);
    return Timestamp{ts.tv_sec, static_cast<std::uint32_t>(ts.tv_nsec)};
  };
  system.metadata = [](int dir_fd,
                       const std::string& name) -> std::expected<EntryMetadata, std::string> {
    struct statx stx {};
    if (::statx(dir_fd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_BTIME, &stx) != 0) {
      return std::unexpected(os_text(errno));
    }
    EntryMetadata meta;
    meta.regular_file = (stx.stx_mask & STATX_TYPE) && S_ISREG(stx.stx_mode);
    if (stx.stx_mask & STATX_BTIME) {
      meta.birth = Timestamp{stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec};
    }
    return meta;
  };
  system.remove = [](int dir_fd, const std::string& name) -> std::expected<void, std::string> {
    if (::unlinkat(dir_fd, name.c_str(), 0) != 0) return std::unexpected(os_text(errno));
    return {};
  };
  return system;
}

bool is_stale(Timestamp birth, Timestamp reference, std::uint64_t max_age_ms) {
  const __int128 age_ns = (static_cast<__int128>(reference.sec) - birth.sec) * 1'000'000'000 +
                          (static_cast<__int128>(reference.nsec) - birth.nsec);
  return age_ns > static_cast<__int128>(max_age_ms) * 1'000'000;
}

std::expected<std::vector<std::string>, std::string> delete_stale_files(std::string_view directory,
                                                                        std::uint64_t max_age_ms,
                                                                        const SweepSystem& system) {
  const std::string dir(directory);
  auto opened = open_sweep_folder(dir);
  if (!opened) return std::unexpected(opened.error());
  DirHandle listing(::fdopendir(opened->get()));
  if (!listing) return std::unexpected(os_text(errno));
  opened->release();  // the listing owns the descriptor now
  const int dir_fd = ::dirfd(listing.get());

  const Timestamp reference = system.now();
  std::vector<std::string> deleted;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(os_text(errno));
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = (std::filesystem::path(dir) / name).string();

    auto meta = system.metadata(dir_fd, name);
    if (!meta) return std::unexpected(meta.error());
    if (!meta->regular_file) continue;
    if (!meta->birth || meta->birth->sec < 0) continue;
    if (!is_stale(*meta->birth, reference, max_age_ms)) continue;

    // A running job's output is not stale whatever its age: its writer is still at work.
    std::expected<void, std::string> removed;
    if (!remove_unless_live(path, [&] { removed = system.remove(dir_fd, name); })) continue;
    if (!removed) return std::unexpected(removed.error());
    deleted.push_back(path);
  }
  return deleted;
}

}  // namespace lib::fs
