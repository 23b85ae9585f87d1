/*
 * Starts child processes and collects their output. spawn() turns each stream mode into a
 * descriptor for the child (inherited, the null device or one end of a pipe) and passes them to
 * spawn_process. It then closes its copies of the child's ends and gives the parent's pipe ends to
 * SharedChild. output() runs a copy of the command through spawn(), reads standard output and
 * error together with poll, and then waits for the exit status.
 */
#include "framework/core/command.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "framework/core/errors.h"
#include "framework/core/spawner.h"
#include "framework/core/unique_fd.h"

namespace framework {

namespace {

// Descriptors for the child's standard streams are close-on-exec, so that a child started by
// another thread never inherits them (a reader would wait for the wrong process to close its
// end), and above 2, so that none is overwritten while the child sets up its streams.
Result<UniqueFd> above_stdio(int fd) {
  // The original descriptor is owned from the start, so the low one is closed on return once a
  // copy at 3 or above exists. For example, a pipe made while stdin is closed may get descriptor
  // 0, which then moves to 3 or higher.
  UniqueFd owned(fd);
  if (fd > 2) return owned;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return fail(io_error_text(errno));
  return UniqueFd(moved);
}

Result<std::array<UniqueFd, 2>> make_pipe() {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) return fail(io_error_text(errno));
  // Both ends are converted before either result is checked, so when one fails the other is still
  // owned and gets closed.
  auto read_end = above_stdio(fds[0]);
  auto write_end = above_stdio(fds[1]);
  if (!read_end) return fail(read_end.error());
  if (!write_end) return fail(write_end.error());
  return std::array<UniqueFd, 2>{std::move(*read_end), std::move(*write_end)};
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
  SpawnRequest request{program_, args_, {-1, -1, -1}};
  std::optional<Pipe> parent_in, parent_out, parent_err;
  std::vector<UniqueFd> child_ends;  // closed here once the child has its copies

  // Fills request.stdio[target] for one stream. Target 0 is the child's input, so the child gets
  // the read end of a pipe and the parent keeps the write end; for 1 and 2 it is the reverse.
  auto setup = [&](Stdio mode, int target, std::optional<Pipe>& parent) -> Status {
    const bool child_reads = target == 0;
    switch (mode) {
      case Stdio::Inherit:
        return {};
      case Stdio::Null: {
        const int fd = ::open("/dev/null", (child_reads ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        if (fd < 0) return fail(io_error_text(errno));
        auto null = above_stdio(fd);
        if (!null) return fail(null.error());
        request.stdio[static_cast<std::size_t>(target)] = null->get();
        child_ends.push_back(std::move(*null));
        return {};
      }
      case Stdio::Pipe: {
        auto fds = make_pipe();
        if (!fds) return fail(fds.error());
        UniqueFd& child_end = child_reads ? (*fds)[0] : (*fds)[1];
        UniqueFd& parent_end = child_reads ? (*fds)[1] : (*fds)[0];
        // The parent's end leaves its UniqueFd here and becomes the Pipe, so it is not closed when
        // fds goes out of scope.
        parent.emplace(parent_end.release());
        request.stdio[static_cast<std::size_t>(target)] = child_end.get();
        child_ends.push_back(std::move(child_end));
        return {};
      }
    }
    return {};
  };
  if (auto s = setup(stdin_mode_, 0, parent_in); !s) return fail(s.error());
  if (auto s = setup(stdout_mode_, 1, parent_out); !s) return fail(s.error());
  if (auto s = setup(stderr_mode_, 2, parent_err); !s) return fail(s.error());

  auto pid = spawn_process(request);
  // The parent's copies of the child's ends are closed whether or not the start worked. While they
  // stay open, a reader of the child's output would never see end of file.
  child_ends.clear();
  if (!pid) return fail(pid.error());
  return SharedChild::adopt(*pid, std::move(parent_in), std::move(parent_out),
                            std::move(parent_err));
}

Result<Output> Command::output() const {
  Command c = *this;
  // Works on a copy so the command keeps its own modes; only streams left at Inherit change.
  if (c.stdin_mode_ == Stdio::Inherit) c.stdin_mode_ = Stdio::Null;
  if (c.stdout_mode_ == Stdio::Inherit) c.stdout_mode_ = Stdio::Pipe;
  if (c.stderr_mode_ == Stdio::Inherit) c.stderr_mode_ = Stdio::Pipe;
  auto child = c.spawn();
  if (!child) return fail(child.error());
  // Closing the input pipe at once gives the child end of file on its first read instead of a
  // wait.
  if (auto in = (*child)->take_stdin()) in->close();
  auto out = (*child)->take_stdout();
  auto err = (*child)->take_stderr();

  Output result;
  // Read both streams together so that a child filling one pipe never blocks.
  std::array<pollfd, 2> fds{pollfd{out ? out->fd() : -1, POLLIN, 0},
                            pollfd{err ? err->fd() : -1, POLLIN, 0}};
  std::array<std::string*, 2> sinks{&result.stdout_data, &result.stderr_data};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    // poll skips a negative fd, so a retired stream is no longer watched, and the loop ends when
    // both are -1. A poll error other than EINTR ends the reading early, and the exit status is
    // still collected.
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
      // End of file or a read error retires that stream.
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
