#include "framework/core/runtime.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace framework {

// Shared with the worker threads, which are detached and may outlive the Runtime object.
struct Runtime::Pool {
  std::mutex mutex;
  std::condition_variable work_ready;
  std::deque<std::function<void()>> queue;
  std::size_t workers = 0;
  std::size_t idle = 0;
  bool stopping = false;

  static constexpr std::size_t kIdleFloor = 4;
  static constexpr auto kIdleTimeout = std::chrono::seconds(30);

  static void work(std::shared_ptr<Pool> self) {
    std::unique_lock lock(self->mutex);
    for (;;) {
      if (self->queue.empty()) {
        ++self->idle;
        bool woke = self->work_ready.wait_for(
            lock, kIdleTimeout, [&] { return !self->queue.empty() || self->stopping; });
        --self->idle;
        if (self->stopping || (!woke && self->workers > kIdleFloor)) break;
        if (self->queue.empty()) continue;
      }
      auto task = std::move(self->queue.front());
      self->queue.pop_front();
      lock.unlock();
      try {
        task();
      } catch (...) {
        // A detached task owns its own reply; nothing here can report it.
      }
      task = nullptr;  // release captures before taking the lock again
      lock.lock();
    }
    --self->workers;
  }
};

Runtime::Runtime() : pool_(std::make_shared<Pool>()) {}

Runtime::~Runtime() {
  std::lock_guard lock(pool_->mutex);
  pool_->stopping = true;
  pool_->work_ready.notify_all();
}

void Runtime::spawn(std::function<void()> task) {
  bool start_worker = false;
  {
    std::lock_guard lock(pool_->mutex);
    pool_->queue.push_back(std::move(task));
    // Idle workers may already be claimed by queued tasks; only queue length beyond the idle
    // count needs a new thread.
    if (pool_->queue.size() > pool_->idle) {
      ++pool_->workers;
      start_worker = true;
    }
  }
  if (start_worker) {
    std::thread(&Pool::work, pool_).detach();
  } else {
    pool_->work_ready.notify_one();
  }
}

}  // namespace framework
