#pragma once
// A running child process that several threads may wait on and kill.
//
// The process is held by a pidfd, so a kill never reaches a recycled process id. wait() may be
// called from many threads at once: one of them reaps, the others receive the same status.
// kill() never waits for a blocked wait(); after the child was reaped it succeeds and does
// nothing. A child that is killed, or whose last handle is dropped, is reaped in the background
// when nobody waits, so no zombie is left behind. Should no thread be available for that, neither
// the destructor nor kill() throws: the child is reaped at once if it has ended (a killed child
// is given a moment), or else left unreaped.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "framework/core/pipe.h"
#include "framework/core/result.h"

namespace framework {

struct ExitStatus {
  std::optional<int> code;    // set when the child exited
  std::optional<int> signal;  // set when a signal ended it
  bool success() const { return code && *code == 0; }
};

class SharedChild {
 public:
  // Takes ownership of the pid (our own unreaped child) and its pipes.
  static Result<std::shared_ptr<SharedChild>> adopt(int pid, std::optional<Pipe> in,
                                                    std::optional<Pipe> out,
                                                    std::optional<Pipe> err);
  ~SharedChild();
  SharedChild(const SharedChild&) = delete;
  SharedChild& operator=(const SharedChild&) = delete;

  int pid() const { return pid_; }
  Result<ExitStatus> wait();
  // The status when the child has ended (reaping it), nullopt while it runs.
  Result<std::optional<ExitStatus>> try_wait();
  Status kill();

  // Each stream can be taken once; later calls give nullopt.
  std::optional<Pipe> take_stdin();
  std::optional<Pipe> take_stdout();
  std::optional<Pipe> take_stderr();

 private:
  struct State;
  SharedChild(int pid, int pidfd, std::optional<Pipe> in, std::optional<Pipe> out,
              std::optional<Pipe> err);

  int pid_;
  std::shared_ptr<State> state_;
  std::mutex pipes_mutex_;
  std::optional<Pipe> stdin_, stdout_, stderr_;
};

}  // namespace framework
