/*
 * resolve_path rebuilds an absolute path one component at a time. pending holds what is left to
 * walk and done holds the resolved prefix; each new prefix is checked with lstat, so a link is
 * replaced by its target's components at the front of pending. Once a prefix does not exist, the
 * later components are appended unchecked. open_resolved then opens that text with openat2 set to
 * refuse every link, falling back to open with O_NOFOLLOW where openat2 is unavailable.
 */
#include "framework/core/path_resolution.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <vector>

#include "framework/core/errors.h"
#include "framework/core/path_components.h"

namespace framework {

Result<std::string> resolve_path(std::string_view path) {
  if (!path.starts_with('/')) return fail("not an absolute path");
  if (path.find('\0') != std::string_view::npos) return fail("the path holds a NUL character");

  std::deque<std::string> pending;
  for (auto c : path_components(path)) pending.emplace_back(c);
  std::vector<std::string> done;  // every existing component here is a real folder or file
  std::size_t missing = 0;        // trailing components of `done` that do not exist
  int links = 0;
  while (!pending.empty()) {
    std::string c = std::move(pending.front());
    pending.pop_front();
    if (c == ".") continue;
    if (c == "..") {
      // A ".." at the root stays at the root, so "/.." resolves to "/".
      if (!done.empty()) done.pop_back();
      // For "/a/new/../b" with /a present and new missing, the ".." drops new and brings missing
      // back to 0, so b is checked on disk again.
      if (missing > 0) --missing;
      continue;
    }
    if (missing > 0) {
      done.push_back(std::move(c));
      ++missing;
      continue;
    }
    done.push_back(c);
    const std::string here = join_components(done);
    struct stat st {};
    if (::lstat(here.c_str(), &st) != 0) {
      // Not there (or not searchable): the deepest existing parent decides.
      missing = 1;
      continue;
    }
    if (!S_ISLNK(st.st_mode)) continue;
    // Every link followed counts toward the limit, across the whole walk.
    if (++links > 40) return fail(io_error_text(ELOOP));
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255), '\0');
    for (;;) {
      const ssize_t n = ::readlink(here.c_str(), target.data(), target.size());
      if (n < 0) return fail(io_error_text(errno));
      // A result that fills the buffer may have been cut short, so the buffer doubles and readlink
      // runs again.
      if (static_cast<std::size_t>(n) < target.size()) {
        target.resize(static_cast<std::size_t>(n));
        break;
      }
      target.resize(target.size() * 2);  // the link grew since lstat
    }
    // The link itself leaves done. A relative target then resolves from the link's folder and an
    // absolute one from the root. Pushing the target's components in reverse keeps their order at
    // the front of pending.
    done.pop_back();
    if (target.starts_with('/')) done.clear();
    auto parts = path_components(target);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.emplace_front(*it);
  }
  return join_components(done);
}

Result<UniqueFd> open_resolved(const std::string& resolved, int flags) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  // A symbolic link in any component makes the open fail instead of being followed.
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, resolved.c_str(), &how, sizeof how);
  if (fd >= 0) return UniqueFd(static_cast<int>(fd));
  if (errno != ENOSYS && errno != EPERM) return fail(io_error_text(errno));
  // Kernels before 5.6 (or a filter that hides openat2): at least the last component.
  const int plain = ::open(resolved.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
  if (plain < 0) return fail(io_error_text(errno));
  return UniqueFd(plain);
}

}  // namespace framework
