#include "framework/core/spawner.h"

#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "framework/core/errors.h"

extern char** environ;

namespace framework {

namespace {

// Everything the child reads, prepared before it exists. Between clone() and execve() the
// child shares this process's memory and runs on a stack of its own while the spawner thread
// waits, so it may only make system calls: no allocation, no locks, no C++ runtime.
struct ChildSetup {
  const char* const* candidates = nullptr;  // the files to try, in order
  std::size_t candidate_count = 0;
  char* const* argv = nullptr;  // null-terminated
  char* const* envp = nullptr;
  std::array<int, 3> stdio{-1, -1, -1};
  pid_t parent = 0;
  int descriptor_bound = 0;  // above every descriptor of this process, for the close loop
  int error = 0;             // set by a child that could not reach its program
};

// Closes every descriptor from 3 up. close_range is one system call; on a kernel without it
// (before 5.9) each number below `bound` is closed in turn.
void close_from_three(int bound) {
  if (::close_range(3, ~0U, 0) == 0) return;
  for (int fd = 3; fd < bound; ++fd) (void)::close(fd);
}

[[noreturn]] void child_fails(ChildSetup* setup, int error) {
  setup->error = error;
  ::_exit(127);
}

int child_main(void* arg) {
  auto* setup = static_cast<ChildSetup*>(arg);

  // Default handling of every signal before any is let through: a handler of this process
  // must never run in the child, and the program expects a clean start (GTK and the runtime
  // may ignore SIGPIPE).
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) (void)::sigaction(sig, &default_action, nullptr);

  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_fails(setup, errno);
  // This process may have died before the line above: then no signal will ever come, and the
  // child has been handed to another parent.
  if (::getppid() != setup->parent) ::_exit(127);

  for (int target = 0; target < 3; ++target) {
    const int source = setup->stdio[static_cast<std::size_t>(target)];
    if (source >= 0 && ::dup2(source, target) < 0) child_fails(setup, errno);
  }
  // Libraries open descriptors without close-on-exec (random sources, the launcher's), and
  // a child must get none of them.
  close_from_three(setup->descriptor_bound);
  sigset_t none;
  sigemptyset(&none);
  (void)::sigprocmask(SIG_SETMASK, &none, nullptr);

  // execvp's order: a folder without the program, or that cannot be searched, passes the turn
  // to the next; a program found but not executable is reported unless a later folder has one.
  bool denied = false;
  int error = ENOENT;
  for (std::size_t i = 0; i < setup->candidate_count; ++i) {
    ::execve(setup->candidates[i], setup->argv, setup->envp);
    error = errno;
    switch (error) {
      case EACCES:
        denied = true;
        [[fallthrough]];
      case ENOENT:
      case ENOTDIR:
      case ESTALE:
      case ENODEV:
      case ETIMEDOUT:
      case ENAMETOOLONG:
        continue;
      default:
        child_fails(setup, error);
    }
  }
  child_fails(setup, denied ? EACCES : error);
}

// How far the child's close loop goes: the soft descriptor limit, which no new descriptor
// reaches, within a bound that keeps the loop short under a limit of millions.
int descriptor_bound() {
  constexpr rlim_t kMost = 1 << 16;
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > kMost) {
    return static_cast<int>(kMost);
  }
  return static_cast<int>(limit.rlim_cur);
}

// The files that execvp would try for `program`, in order.
std::vector<std::string> candidates_for(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return {program};
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "/bin:/usr/bin";
  std::vector<std::string> candidates;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = folders.find(':', start);
    std::string folder = folders.substr(start, end == std::string::npos ? end : end - start);
    candidates.push_back((folder.empty() ? std::string(".") : folder) + "/" + program);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return candidates;
}

// The child's own stack while it shares our memory, with an inaccessible page below it so that
// an overflow faults instead of writing into the heap.
class ChildStack {
 public:
  static constexpr std::size_t kGuard = 4096;
  static constexpr std::size_t kSize = 64 * 1024;

  ChildStack() = default;
  ~ChildStack() {
    if (base_ != nullptr) ::munmap(base_, kGuard + kSize);
  }
  ChildStack(const ChildStack&) = delete;
  ChildStack& operator=(const ChildStack&) = delete;

  // The top of the stack (it grows down), mapped on first use; nullptr when it cannot be.
  void* top() {
    if (base_ == nullptr) {
      void* p = ::mmap(nullptr, kGuard + kSize, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
      if (p == MAP_FAILED) return nullptr;
      base_ = static_cast<char*>(p);
      (void)::mprotect(base_, kGuard, PROT_NONE);
    }
    return base_ + kGuard + kSize;
  }

 private:
  char* base_ = nullptr;
};

// The one thread that starts every child. It is never ended: a child's death signal is tied
// to it, so it must live exactly as long as the process.
class Spawner {
 public:
  static Spawner& instance() {
    // Never destroyed: the thread waits on these members until the process ends.
    static Spawner* const spawner = new Spawner();
    return *spawner;
  }

  Result<int> run(ChildSetup& setup) {
    std::unique_lock lock(mutex_);
    if (!started_) {
      try {
        std::thread([this] { serve(); }).detach();
      } catch (const std::system_error& e) {
        return fail(io_error_text(e.code().value()));
      }
      started_ = true;
    }
    Job job{&setup};
    queue_.push_back(&job);
    changed_.notify_all();
    changed_.wait(lock, [&] { return job.done; });
    return job.result;
  }

 private:
  struct Job {
    ChildSetup* setup;
    bool done = false;
    Result<int> result = fail("");
  };

  void serve() {
    // Signals are handled by the other threads. The child starts with all of them blocked
    // too, until it has reset their handling.
    sigset_t all;
    sigfillset(&all);
    (void)::pthread_sigmask(SIG_SETMASK, &all, nullptr);
    ChildStack stack;
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return !queue_.empty(); });
      Job* job = queue_.front();
      queue_.pop_front();
      lock.unlock();
      Result<int> result = start(*job->setup, stack);
      lock.lock();
      job->result = std::move(result);
      job->done = true;
      changed_.notify_all();
    }
  }

  static Result<int> start(ChildSetup& setup, ChildStack& stack) {
    void* const stack_top = stack.top();
    if (stack_top == nullptr) return fail(io_error_text(ENOMEM));
    setup.parent = ::getpid();
    setup.descriptor_bound = descriptor_bound();
    setup.envp = environ;
    setup.error = 0;
    // CLONE_VFORK: this thread resumes once the child has called execve or exited, so the
    // stack and the setup are free again, and `error` tells which.
    const pid_t pid = ::clone(child_main, stack_top, CLONE_VM | CLONE_VFORK | SIGCHLD, &setup);
    if (pid < 0) return fail(io_error_text(errno));
    if (setup.error != 0) {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      return fail(io_error_text(setup.error));
    }
    return pid;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job*> queue_;
  bool started_ = false;
};

}  // namespace

Result<int> spawn_process(const SpawnRequest& request) {
  for (int fd : request.stdio) {
    if (fd >= 0 && fd <= 2) return fail(io_error_text(EBADF));
  }
  const std::vector<std::string> candidates = candidates_for(request.program);
  if (candidates.empty()) return fail(io_error_text(ENOENT));

  std::vector<const char*> candidate_texts;
  for (const auto& c : candidates) candidate_texts.push_back(c.c_str());
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(request.program.c_str()));
  for (const auto& a : request.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  ChildSetup setup;
  setup.candidates = candidate_texts.data();
  setup.candidate_count = candidate_texts.size();
  setup.argv = argv.data();
  setup.stdio = request.stdio;
  return Spawner::instance().run(setup);
}

}  // namespace framework
