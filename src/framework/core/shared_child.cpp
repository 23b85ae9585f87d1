#include "framework/core/shared_child.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

// Debian 12's <sys/pidfd.h> has no extern "C" guard.
extern "C" {
#include <sys/pidfd.h>
}

#include "framework/core/errors.h"

namespace framework {

struct SharedChild::State {
  int pidfd = -1;
  std::mutex mutex;
  std::condition_variable changed;
  bool reaping = false;  // one thread is blocked reaping
  std::optional<ExitStatus> status;
  std::optional<std::string> error;

  ~State() {
    if (pidfd >= 0) ::close(pidfd);
  }

  static ExitStatus from_siginfo(const siginfo_t& info) {
    ExitStatus s;
    if (info.si_code == CLD_EXITED) {
      s.code = info.si_status;
    } else {
      s.signal = info.si_status;
    }
    return s;
  }

  // Blocks until the child ends, reaps it. Called without the lock, by one thread at a time.
  Result<ExitStatus> reap_blocking() {
    for (;;) {
      siginfo_t info{};
      if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED) == 0) {
        return from_siginfo(info);
      }
      if (errno == EINTR) continue;
      return fail(io_error_text(errno));
    }
  }

  Result<ExitStatus> wait() {
    std::unique_lock lock(mutex);
    for (;;) {
      if (status) return *status;
      if (error) return fail(*error);
      if (!reaping) break;
      changed.wait(lock);
    }
    reaping = true;
    lock.unlock();
    auto result = reap_blocking();
    lock.lock();
    reaping = false;
    if (result) {
      status = *result;
    } else {
      error = result.error();
    }
    changed.notify_all();
    return result;
  }

  // Reaps the child if it has ended, without blocking. Called with the lock held.
  Result<std::optional<ExitStatus>> try_reap() {
    if (status) return status;
    if (error) return fail(*error);
    if (reaping) return std::optional<ExitStatus>{};
    siginfo_t info{};
    if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info,
                 WEXITED | WNOHANG) != 0) {
      return fail(io_error_text(errno));
    }
    if (info.si_pid == 0) return std::optional<ExitStatus>{};
    status = from_siginfo(info);
    changed.notify_all();
    return status;
  }

  // Never throws: the destructor and kill() call it, and kill() runs in event listeners. When no
  // thread can be started (the process is out of threads or memory), the child is reaped here if
  // it ends within `grace`, and otherwise left unreaped rather than blocking the caller.
  static void reap_in_background(const std::shared_ptr<State>& self,
                                 std::chrono::milliseconds grace) noexcept {
    try {
      std::thread([self] { (void)self->wait(); }).detach();
      return;
    } catch (...) {
    }
    pollfd ended{self->pidfd, POLLIN, 0};
    (void)::poll(&ended, 1, static_cast<int>(grace.count()));
    std::lock_guard lock(self->mutex);
    (void)self->try_reap();
  }
};

SharedChild::SharedChild(int pid, int pidfd, std::optional<Pipe> in, std::optional<Pipe> out,
                         std::optional<Pipe> err)
    : pid_(pid),
      state_(std::make_shared<State>()),
      stdin_(std::move(in)),
      stdout_(std::move(out)),
      stderr_(std::move(err)) {
  state_->pidfd = pidfd;
}

Result<std::shared_ptr<SharedChild>> SharedChild::adopt(int pid, std::optional<Pipe> in,
                                                        std::optional<Pipe> out,
                                                        std::optional<Pipe> err) {
  // Safe right after spawning: the pid stays ours (at worst a zombie) until we reap it.
  int pidfd = ::pidfd_open(pid, 0);
  if (pidfd < 0) {
    int e = errno;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return fail(io_error_text(e));
  }
  ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  return std::shared_ptr<SharedChild>(
      new SharedChild(pid, pidfd, std::move(in), std::move(out), std::move(err)));
}

SharedChild::~SharedChild() {
  std::unique_lock lock(state_->mutex);
  bool done = state_->status || state_->error || state_->reaping;
  lock.unlock();
  if (!done) State::reap_in_background(state_, std::chrono::milliseconds(0));
}

Result<ExitStatus> SharedChild::wait() { return state_->wait(); }

Result<std::optional<ExitStatus>> SharedChild::try_wait() {
  std::lock_guard lock(state_->mutex);
  return state_->try_reap();
}

Status SharedChild::kill() {
  std::unique_lock lock(state_->mutex);
  if (state_->status || state_->error) return {};  // already reaped: nothing to signal
  if (::pidfd_send_signal(state_->pidfd, SIGKILL, nullptr, 0) != 0 && errno != ESRCH) {
    return fail(io_error_text(errno));
  }
  bool someone_reaps = state_->reaping;
  lock.unlock();
  // A killed child ends at once, so without a reaper thread it is worth a short wait.
  if (!someone_reaps) State::reap_in_background(state_, std::chrono::milliseconds(100));
  return {};
}

std::optional<Pipe> SharedChild::take_stdin() {
  std::lock_guard lock(pipes_mutex_);
  return std::exchange(stdin_, std::nullopt);
}
std::optional<Pipe> SharedChild::take_stdout() {
  std::lock_guard lock(pipes_mutex_);
  return std::exchange(stdout_, std::nullopt);
}
std::optional<Pipe> SharedChild::take_stderr() {
  std::lock_guard lock(pipes_mutex_);
  return std::exchange(stderr_, std::nullopt);
}

}  // namespace framework
