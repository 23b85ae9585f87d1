/*
 * Serves the fs commands. The registered handler rejects an unprovided command or a bad path
 * argument on the calling thread, works out the caller through AccessControl when it is managed,
 * and then spawns a task on the runtime pool. The task resolves the path, through
 * AccessControl::check_fs_path with the FsScope or, without AccessControl, by resolve_path and the
 * scope's own test. Only a resolved path reaches run, which dispatches by command to the helpers.
 * Without FsScope every path is forbidden.
 */
#include "framework/services/fs_service.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "framework/core/errors.h"
#include "framework/core/path_resolution.h"
#include "framework/core/scope.h"
#include "framework/core/utf8.h"
#include "framework/services/access_control.h"
#include "handles/free_with.h"

namespace framework::services {

namespace {

using DirHandle = std::unique_ptr<DIR, handles::FreeWith<::closedir>>;

// O_NONBLOCK keeps the open itself from waiting on a FIFO with no writer, and the type checks
// below then reject it. st_size only sizes the reservation: the loop reads to end of file, so a
// file that changes length while being read still yields exactly what read returned.
Result<std::string> read_all(const std::string& resolved) {
  auto fd = open_resolved(resolved, O_RDONLY | O_NONBLOCK);
  if (!fd) return fail(fd.error());
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return fail(io_error_text(errno));
  if (S_ISDIR(st.st_mode)) return fail(io_error_text(EISDIR));
  // A FIFO or device could block or never end; only regular files are read.
  if (!S_ISREG(st.st_mode)) return fail(io_error_text(EINVAL));
  std::string data;
  data.reserve(static_cast<std::size_t>(st.st_size));
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd->get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(io_error_text(errno));
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

Result<Json> read_dir(const std::string& resolved) {
  auto fd = open_resolved(resolved, O_RDONLY | O_DIRECTORY);
  if (!fd) return fail(fd.error());
  // If fdopendir fails, fd still owns the descriptor and closes it on return; the release below
  // comes only after success, so the descriptor is never closed twice.
  DirHandle dir(::fdopendir(fd->get()));
  if (!dir) return fail(io_error_text(errno));
  fd->release();  // owned by the DIR now
  Json entries = Json::array();
  for (;;) {
    // errno is cleared so that a null from readdir can tell the end of the listing (errno still 0)
    // from a failure.
    errno = 0;
    const dirent* e = ::readdir(dir.get());
    if (e == nullptr) {
      if (errno != 0) return fail(io_error_text(errno));
      break;
    }
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat lst {};
    struct stat st {};
    const int dfd = ::dirfd(dir.get());
    // The no-follow stat decides isSymlink; the following stat sees the target. For a dangling
    // link only have_l holds, so kind falls back to the link itself and both isDirectory and
    // isFile are false; if both calls fail, all three flags are false.
    const bool have_l = ::fstatat(dfd, e->d_name, &lst, AT_SYMLINK_NOFOLLOW) == 0;
    const bool is_link = have_l && S_ISLNK(lst.st_mode);
    // What a link points to decides whether it is listed as a folder or a file.
    const bool have = ::fstatat(dfd, e->d_name, &st, 0) == 0;
    const struct stat& kind = have ? st : lst;
    const bool known = have || have_l;
    Json entry = Json::object();
    entry["name"] = utf8::lossy(name);
    entry["isDirectory"] = known && S_ISDIR(kind.st_mode);
    entry["isFile"] = known && S_ISREG(kind.st_mode);
    entry["isSymlink"] = is_link;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The recursive form succeeds when the folder already exists; the plain mkdir fails then with
// EEXIST, and its mode is further limited by the process umask.
Result<Json> make_dir(const std::string& resolved, bool recursive) {
  if (recursive) {
    std::error_code ec;
    std::filesystem::create_directories(resolved, ec);
    if (ec) return fail(error_text(ec));
    return Json(nullptr);
  }
  if (::mkdir(resolved.c_str(), 0777) != 0) return fail(io_error_text(errno));
  return Json(nullptr);
}

Result<Json> run(const std::string& command, const Invocation& inv, const std::string& resolved) {
  if (command == "exists") {
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as existing; ENOENT and ENOTDIR mean
    // absent, and any other error, such as EACCES, fails the call.
    if (::lstat(resolved.c_str(), &st) == 0) return Json(true);
    if (errno == ENOENT || errno == ENOTDIR) return Json(false);
    return fail(io_error_text(errno));
  }
  if (command == "mkdir") {
    auto recursive = inv.arg<std::optional<bool>>("recursive");
    if (!recursive) return fail(recursive.error());
    // An absent value becomes false through value_or.
    return make_dir(resolved, recursive->value_or(false));
  }
  if (command == "read_dir") return read_dir(resolved);
  if (command == "read_file") {
    auto data = read_all(resolved);
    if (!data) return fail(data.error());
    Json bytes = Json::array();
    // Iterating as unsigned char sends each byte as a number from 0 to 255; plain char could give
    // negative numbers for bytes above 127.
    for (unsigned char c : *data) bytes.push_back(c);
    return bytes;
  }
  // read_text_file
  auto data = read_all(resolved);
  if (!data) return fail(data.error());
  // Invalid UTF-8 fails the whole call instead of being replaced.
  if (!utf8::is_valid(*data)) return fail("stream did not contain valid UTF-8");
  return Json(std::move(*data));
}

bool provided(const std::string& command) {
  return command == "exists" || command == "mkdir" || command == "read_dir" ||
         command == "read_file" || command == "read_text_file";
}

}  // namespace

void register_fs_service(Dispatcher& dispatcher) {
  dispatcher.register_service("fs", [](Invocation& inv, const std::string& command) {
    if (!provided(command)) {
      inv.reply.reject("Command " + inv.command + " is not provided by this platform");
      return;
    }
    auto path = inv.arg<PathText>("path");
    if (!path) {
      inv.reply.reject(path.error());
      return;
    }
    auto* access = inv.app.try_state<AccessControl>();
    // Without AccessControl the caller is built from the window label alone; the task never checks
    // it then, because only the run-time scope is consulted.
    Caller caller =
        access ? access->caller_of(inv) : Caller{inv.window_label, inv.window_label, true, {}};
    inv.app.runtime().spawn(
        [inv, command, path = std::move(path->value), caller = std::move(caller), access] {
          FsScope* runtime = inv.app.try_state<FsScope>();
          // The result starts as forbidden and stays so unless a branch below resolves the path;
          // with no FsScope neither branch runs.
          Result<std::string> resolved = fail("forbidden path: " + path);
          if (access != nullptr && runtime != nullptr) {
            resolved = access->check_fs_path(inv.command, caller, *runtime, path);
          } else if (runtime != nullptr) {
            auto r = resolve_path(path);
            // The deny test comes first, so a path the scope both denies and allows is forbidden.
            if (r && !runtime->denies(*r) && runtime->allows(*r)) resolved = std::move(*r);
          }
          if (!resolved) {
            inv.reply.reject(resolved.error());
            return;
          }
          inv.reply.send(run(command, inv, *resolved));
        });
  });
}

}  // namespace framework::services
