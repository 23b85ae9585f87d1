/*
 * Checks the wrapper that app::releasing_freed_memory puts around a command handler. Every kind of
 * answer a handler gives, or fails to give, must reach the caller unchanged, and memory a command
 * freed must be returned to the system once the command has answered. Each call builds its own
 * dispatcher, installs the wrapped handler, dispatches with an empty argument object and blocks
 * until the reply arrives.
 */
#include "main/allocator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/app.h"
#include "framework/core/dispatcher.h"

namespace {

using framework::Invocation;
using framework::Json;
using framework::Result;

// The promise is fulfilled by whichever thread resolves the reply, so handlers that answer from
// another thread are waited for too.
Result<Json> call(framework::Dispatcher::CommandHandler handler, const std::string& command) {
  framework::Dispatcher dispatcher(framework::AppHandle::create());
  dispatcher.set_command_handler(app::releasing_freed_memory(std::move(handler)));
  std::promise<Result<Json>> answer;
  auto future = answer.get_future();
  dispatcher.dispatch(command, Json::object(), "main",
                      framework::Reply([&](Result<Json> r) { answer.set_value(std::move(r)); }));
  return future.get();
}

struct Case {
  const char* what;
  framework::Dispatcher::CommandHandler handler;
  Result<Json> expected;
};

TEST(ReleasingFreedMemory, EveryAnswerReachesTheCallerUnchanged) {
  const Case cases[] = {
      {"a value",
       [](Invocation& inv) {
         inv.reply.resolve(Json{{"size", 7}});
         return true;
       },
       Json{{"size", 7}}},
      {"a refusal",
       [](Invocation& inv) {
         inv.reply.reject("Image is corrupted.");
         return true;
       },
       framework::fail("Image is corrupted.")},
      {"a value sent from another thread",
       [](Invocation& inv) {
         // The reply is copied into a detached thread, which answers after the handler has already
         // returned true.
         std::thread([reply = inv.reply] { reply.resolve(true); }).detach();
         return true;
       },
       Json(true)},
      {"a command that drops its reply", [](Invocation&) { return true; },
       framework::fail("the command ended without an answer")},
      {"an unknown command", [](Invocation&) { return false; },
       framework::fail("Command probe not found")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(call(c.handler, "probe"), c.expected);
  }
}

// statm holds the total and resident sizes in pages. Resident pages times the page size in KiB
// gives KiB; for example, 1000 pages of 4096 bytes is 4000 KiB.
long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Blocks below any mmap threshold, freed between blocks that stay: the arena cannot give them
// back from its top, so only the release after the command returns them.
TEST(ReleasingFreedMemory, TheMemoryACommandFreedGoesBackOnceItHasAnswered) {
  constexpr std::size_t kBlock = 64 * 1024, kBlocks = 512, kKeepEvery = 16;  // 32 MiB, 2 kept
  long peak = 0, answered = 0;
  const auto handler = [&](Invocation& inv) {
    std::thread([&peak, &answered, reply = inv.reply] {
      std::vector<void*> blocks;
      for (std::size_t i = 0; i < kBlocks; ++i) {
        blocks.push_back(std::malloc(kBlock));
        std::memset(blocks.back(), 1, kBlock);
      }
      // Taken with all 32 MiB written, so every block counts as resident.
      peak = resident_kib();
      for (std::size_t i = 0; i < kBlocks; ++i) {
        if (i % kKeepEvery != kKeepEvery - 1) std::free(blocks[i]);
      }
      // The reply goes out while one block in sixteen is still held. answered is read straight
      // after resolve returns, so the test expects the release to have happened by then.
      reply.resolve(nullptr);
      answered = resident_kib();
      for (std::size_t i = kKeepEvery - 1; i < kBlocks; i += kKeepEvery) std::free(blocks[i]);
    }).join();
    return true;
  };
  ASSERT_TRUE(call(handler, "picture"));
  // 30 of the 32 MiB were freed, and at least 24 MiB of that must no longer be resident.
  EXPECT_LT(answered, peak - 24 * 1024) << "peak " << peak << " KiB";
}

}  // namespace
