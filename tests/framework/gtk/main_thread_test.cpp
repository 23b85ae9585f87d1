// Calls handed to the main thread run there and nowhere else.
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/gtk/gtk.main_thread.h"

using framework::gtk::run_on_main;

namespace {

// Iterates the default main context on this thread until `done` holds.
template <class Done>
void iterate_until(Done done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

TEST(RunOnMain, AWorkerNeverRunsTheCallItselfWhileTheMainLoopIsBetweenIterations) {
  // No loop runs here, so nobody owns the default context: the moment at which a worker could
  // take the context over and run the call on its own thread.
  std::atomic<bool> ran{false};
  std::thread::id ran_on;
  std::thread worker([&] {
    run_on_main([&] {
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  });
  worker.join();
  EXPECT_FALSE(ran) << "the call ran on the worker thread";
  iterate_until([&] { return ran.load(); });
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(RunOnMain, RunsAtOnceOnTheThreadThatIteratesTheMainLoop) {
  bool inner_ran = false;
  bool inner_ran_before_return = false;
  bool outer_ran = false;
  std::thread worker([&] {
    run_on_main([&] {
      run_on_main([&] { inner_ran = true; });
      inner_ran_before_return = inner_ran;
      outer_ran = true;
    });
  });
  worker.join();
  iterate_until([&] { return outer_ran; });
  EXPECT_TRUE(inner_ran_before_return);
}

TEST(RunOnMain, CallsFromOneWorkerKeepTheirOrder) {
  std::vector<int> order;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) run_on_main([&order, i] { order.push_back(i); });
  });
  worker.join();
  iterate_until([&] { return order.size() == 100; });
  for (int i = 0; i < 100; ++i) ASSERT_EQ(order[static_cast<std::size_t>(i)], i);
}

}  // namespace
