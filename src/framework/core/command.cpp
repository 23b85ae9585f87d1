#include "framework/core/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "framework/core/errors.h"

extern char** environ;

namespace framework {

namespace {

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttr {
  posix_spawnattr_t attr;
  SpawnAttr() { posix_spawnattr_init(&attr); }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
};

// Both ends close-on-exec: a child started by another thread must never inherit them, or a
// reader would wait for the wrong process to close its end.
Result<std::array<int, 2>> make_pipe() {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) return fail(io_error_text(errno));
  return fds;
}

}  // namespace

Command::Command(std::string program, std::vector<std::string> args)
    : program_(std::move(program)), args_(std::move(args)) {}

Command& Command::args(std::vector<std::string> a) {
  for (auto& s : a) args_.push_back(std::move(s));
  return *this;
}

Command& Command::arg(std::string a) {
  args_.push_back(std::move(a));
  return *this;
}

Result<std::shared_ptr<SharedChild>> Command::spawn() const {
  FileActions fa;
  std::optional<Pipe> parent_in, parent_out, parent_err;
  std::vector<Pipe> child_ends;  // closed in the parent once the child has them

  auto setup = [&](Stdio mode, int target, bool child_reads,
                   std::optional<Pipe>& parent) -> Status {
    switch (mode) {
      case Stdio::Inherit:
        return {};
      case Stdio::Null:
        posix_spawn_file_actions_addopen(&fa.actions, target, "/dev/null",
                                         child_reads ? O_RDONLY : O_WRONLY, 0);
        return {};
      case Stdio::Pipe: {
        auto fds = make_pipe();
        if (!fds) return fail(fds.error());
        int child_fd = child_reads ? (*fds)[0] : (*fds)[1];
        int parent_fd = child_reads ? (*fds)[1] : (*fds)[0];
        parent.emplace(parent_fd);
        child_ends.emplace_back(child_fd);
        // dup2 clears close-on-exec on the copy the child keeps.
        posix_spawn_file_actions_adddup2(&fa.actions, child_fd, target);
        return {};
      }
    }
    return {};
  };
  if (auto s = setup(stdin_mode_, 0, true, parent_in); !s) return fail(s.error());
  if (auto s = setup(stdout_mode_, 1, false, parent_out); !s) return fail(s.error());
  if (auto s = setup(stderr_mode_, 2, false, parent_err); !s) return fail(s.error());

  // The child starts with default signal handling and an empty mask, whatever this process
  // changed (GTK and the runtime may ignore SIGPIPE).
  SpawnAttr sa;
  sigset_t empty, all;
  sigemptyset(&empty);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&sa.attr, &empty);
  posix_spawnattr_setsigdefault(&sa.attr, &all);
  posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program_.c_str()));
  for (const auto& a : args_) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = program_.find('/') != std::string::npos
               ? posix_spawn(&pid, program_.c_str(), &fa.actions, &sa.attr, argv.data(), environ)
               : posix_spawnp(&pid, program_.c_str(), &fa.actions, &sa.attr, argv.data(), environ);
  child_ends.clear();
  if (rc != 0) return fail(io_error_text(rc));
  return SharedChild::adopt(pid, std::move(parent_in), std::move(parent_out),
                            std::move(parent_err));
}

Result<Output> Command::output() const {
  Command c = *this;
  if (c.stdin_mode_ == Stdio::Inherit) c.stdin_mode_ = Stdio::Null;
  if (c.stdout_mode_ == Stdio::Inherit) c.stdout_mode_ = Stdio::Pipe;
  if (c.stderr_mode_ == Stdio::Inherit) c.stderr_mode_ = Stdio::Pipe;
  auto child = c.spawn();
  if (!child) return fail(child.error());
  if (auto in = (*child)->take_stdin()) in->close();
  auto out = (*child)->take_stdout();
  auto err = (*child)->take_stderr();

  Output result;
  // Read both streams together so that a child filling one pipe never blocks.
  std::array<pollfd, 2> fds{pollfd{out ? out->fd() : -1, POLLIN, 0},
                            pollfd{err ? err->fd() : -1, POLLIN, 0}};
  std::array<std::string*, 2> sinks{&result.stdout_data, &result.stderr_data};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    int n = ::poll(fds.data(), fds.size(), -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[65536];
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        fds[i].fd = -1;
      } else {
        sinks[i]->append(buf, static_cast<std::size_t>(got));
      }
    }
  }
  auto status = (*child)->wait();
  if (!status) return fail(status.error());
  result.status = *status;
  return result;
}

}  // namespace framework
