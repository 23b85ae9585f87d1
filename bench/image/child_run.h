#pragma once
// One piece of work in a child process of its own, for the memory benchmarks: the child's peak
// resident memory, its wall time and whether it succeeded. libimagequant's OpenMP threads do not
// survive a fork, so a benchmark that forks never runs an encoder in its own process; everything
// that encodes, the making of its inputs included, goes through `in_child`.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "optimizer/error.h"

namespace bench {

struct Run {
  bool ok = false;
  long peak_kib = 0;
  double seconds = 0;
  std::string error;  // the child's error text, empty when it succeeded
};

inline Run in_child(const std::function<optimizer::Status()>& work) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) std::abort();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    const optimizer::Status s = work();
    const std::string text = s.ok() ? "" : s.error().text();
    (void)!::write(pipe_fds[1], text.data(), text.size());
    ::_exit(s.ok() ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  Run run;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    run.error.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.peak_kib = usage.ru_maxrss;
  return run;
}

}  // namespace bench
