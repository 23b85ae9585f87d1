#pragma once
// The async pool on which commands, event listeners and blocking calls run.
//
// Tasks here block freely (on child processes, pipes, files), so the pool grows on demand:
// a task is handed to an idle worker when there is one, and otherwise gets a new thread. A
// blocked task therefore never delays another command or the cancel event. Idle workers
// above a small floor exit after a while.
//
// Threading: every member may be called from any thread. Tasks still running when the
// process ends are abandoned with it; nothing joins them.
#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

#include "framework/core/errors.h"
#include "framework/core/result.h"

namespace framework {

template <class T>
class JoinHandle {
 public:
  explicit JoinHandle(std::future<T> future) : future_(std::move(future)) {}
  // Waits for the task. A task that threw, or that was dropped without running, gives a
  // failure text instead of a value.
  Result<T> join() {
    try {
      if constexpr (std::is_void_v<T>) {
        future_.get();
        return {};
      } else {
        return future_.get();
      }
    } catch (const std::future_error&) {
      return fail("task was abandoned before it finished");
    } catch (const std::exception& e) {
      return fail(std::string("task failed: ") + e.what());
    } catch (...) {
      return fail("task failed");
    }
  }
  bool ready() const {
    return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

 private:
  std::future<T> future_;
};

class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Starts a detached task. Exceptions escaping it are swallowed (the task owns its reply).
  void spawn(std::function<void()> task);

  template <class F>
  auto spawn_joinable(F&& f) -> JoinHandle<std::invoke_result_t<F>> {
    using T = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<T()>>(std::forward<F>(f));
    JoinHandle<T> handle(task->get_future());
    spawn([task] { (*task)(); });
    return handle;
  }

  // Runs blocking work on the pool and waits for it. The result is F's own; when F cannot
  // complete (it throws), the failure is "background task failed".
  template <class F>
  auto run_blocking(F&& f) -> Result<std::invoke_result_t<F>> {
    auto joined = spawn_joinable(std::forward<F>(f)).join();
    if (!joined) return fail(kBackgroundTaskFailed);
    return joined;
  }

  struct Pool;

 private:
  std::shared_ptr<Pool> pool_;
};

}  // namespace framework
