/*
 * Checks the task runtime. spawn_joinable tasks are joined into a value or an error text, tasks
 * blocked on outside work must not hold up new ones, and run_blocking turns any failure into one
 * fixed message.
 */
#include "framework/core/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>

namespace framework {
namespace {

// A one-shot latch: wait() blocks until release() sets open. The predicate form also handles a
// release that came before the wait and spurious wakeups.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  void wait() {
    std::unique_lock l(m);
    cv.wait(l, [&] { return open; });
  }
  void release() {
    std::lock_guard l(m);
    open = true;
    cv.notify_all();
  }
};

// All sixteen tasks are parked on the gate before the later task is spawned. The gate opens only
// after the later join, so that join deadlocks unless the runtime runs the new task beside the
// parked ones.
TEST(Runtime, TasksBlockedOnOutsideWorkNeverStarveALaterTask) {
  Runtime rt;
  Gate gate;
  std::atomic<int> started = 0;
  std::vector<JoinHandle<void>> blocked;
  for (int i = 0; i < 16; ++i) {
    blocked.push_back(rt.spawn_joinable([&] {
      ++started;
      gate.wait();
    }));
  }
  while (started < 16) std::this_thread::yield();
  auto later = rt.spawn_joinable([] { return 42; });
  auto value = later.join();  // must not need any of the 16 to finish
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, 42);
  gate.release();
  for (auto& h : blocked) EXPECT_TRUE(h.join().has_value());
}

TEST(Runtime, JoinReportsFailuresAsText) {
  Runtime rt;
  auto threw = rt.spawn_joinable([]() -> int { throw std::runtime_error("boom"); });
  auto r = threw.join();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "task failed: boom");

  // A future whose promise is destroyed unfulfilled makes join report the abandoned text, distinct
  // from the text for a task that threw.
  std::future<int> never = std::promise<int>().get_future();  // promise dropped unfulfilled
  JoinHandle<int> abandoned(std::move(never));
  auto a = abandoned.join();
  ASSERT_FALSE(a.has_value());
  EXPECT_EQ(a.error(), "task was abandoned before it finished");
}

TEST(Runtime, RunBlockingGivesTheValueOrBackgroundTaskFailed) {
  Runtime rt;
  auto ok = rt.run_blocking([] { return std::string("done"); });
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, "done");
  auto bad = rt.run_blocking([]() -> int { throw std::runtime_error("x"); });
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "background task failed");
}

}  // namespace
}  // namespace framework
