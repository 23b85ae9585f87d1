#include "main/allocator.h"

#include <malloc.h>

#include <utility>

namespace app {
namespace {

// Buffers from this size up get a mapping of their own. Setting it fixes the threshold, which
// glibc otherwise moves up to the largest buffer freed (up to 32 MiB).
constexpr int kMmapThreshold = 256 * 1024;
// Free memory at the top of an arena beyond this goes back at once; fixed for the same reason.
constexpr int kTrimThreshold = 1024 * 1024;
// glibc gives threads up to eight arenas a core. Each keeps some memory of its own even after a
// trim, and the pool starts a thread for every task that finds no idle one (a video job takes
// three), so the memory kept grew with the most threads ever busy at once. The arenas now serve
// small, short-lived blocks only, for which a few are enough.
constexpr int kArenaMax = 4;

}  // namespace

void tune_allocator() {
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  mallopt(M_ARENA_MAX, kArenaMax);
}

framework::Dispatcher::CommandHandler releasing_freed_memory(
    framework::Dispatcher::CommandHandler inner) {
  return [inner = std::move(inner)](framework::Invocation& invocation) {
    framework::Reply reply = std::move(invocation.reply);
    invocation.reply = framework::Reply([reply](framework::Result<framework::Json> result) {
      reply.send(std::move(result));
      malloc_trim(0);
    });
    return inner(invocation);
  };
}

}  // namespace app
