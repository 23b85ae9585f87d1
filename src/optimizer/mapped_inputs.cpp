#include "optimizer/mapped_inputs.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace optimizer::mapped_inputs {

namespace {

static_assert(std::atomic<uintptr_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler reads the slots without locks");

// More inputs than the machine has threads could read at once.
constexpr int kSlots = 256;

// A watched range. The owner changes begin and end under a sequence count (odd while they
// change), so the handler, which may run on any thread at any moment, never acts on a range torn
// between an old mapping and a new one at the same address.
struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<uint32_t> sequence{0};
  std::atomic<uintptr_t> begin{0}, end{0};  // end == 0: nothing watched
  std::atomic<bool> changed{false};
};

Slot g_slots[kSlots];
struct sigaction g_previous {};
uintptr_t g_page = 4096;
bool g_installed = false;

void set_range(Slot& s, uintptr_t begin, uintptr_t end) {
  const uint32_t seq = s.sequence.load(std::memory_order_relaxed);
  s.sequence.store(seq + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  s.begin.store(begin, std::memory_order_relaxed);
  s.end.store(end, std::memory_order_relaxed);
  s.sequence.store(seq + 2, std::memory_order_release);
}

// The slot's range as one consistent pair; false while its owner is changing it (that range is
// not in use by a decoder, so it cannot be the one that faulted).
bool read_range(const Slot& s, uintptr_t& begin, uintptr_t& end) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    const uint32_t before = s.sequence.load(std::memory_order_acquire);
    if (before & 1) continue;
    begin = s.begin.load(std::memory_order_relaxed);
    end = s.end.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (s.sequence.load(std::memory_order_relaxed) == before) return true;
  }
  return false;
}

// Async-signal-safe throughout: atomics, mmap, sigaction and raise only.
void on_sigbus(int sig, siginfo_t* info, void* context) {
  // si_code > 0: a fault the kernel raised, whose si_addr is the address read.
  if (info && info->si_code > 0) {
    const auto addr = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Slot& s : g_slots) {
      uintptr_t begin = 0, end = 0;
      if (!read_range(s, begin, end) || end == 0 || addr < begin || addr >= end) continue;
      // Everything from the faulting page on: a truncated file faults on every page past its
      // new end, and one mapping answers them all.
      const uintptr_t from = addr & ~(g_page - 1);
      const uintptr_t to = (end + g_page - 1) & ~(g_page - 1);
      void* zeros = ::mmap(reinterpret_cast<void*>(from), to - from, PROT_READ,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
      if (zeros == MAP_FAILED) break;
      s.changed.store(true, std::memory_order_release);
      return;
    }
  }
  // Not one of ours: whoever handled SIGBUS before us, or the default action.
  if (g_previous.sa_flags & SA_SIGINFO) {
    if (g_previous.sa_sigaction) return g_previous.sa_sigaction(sig, info, context);
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    return g_previous.sa_handler(sig);
  }
  ::sigaction(SIGBUS, &g_previous, nullptr);
  // Pending until this handler returns; then delivered with the restored action. A fault that
  // is re-executed would raise it again anyway.
  ::raise(sig);
}

void install() {
  g_page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = on_sigbus;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  g_installed = ::sigaction(SIGBUS, &action, &g_previous) == 0;
}

}  // namespace

int watch(const void* data, size_t size) {
  static std::once_flag once;
  std::call_once(once, install);
  if (!g_installed || size == 0) return -1;
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = g_slots[i];
    bool expected = false;
    if (!s.taken.compare_exchange_strong(expected, true, std::memory_order_acquire)) continue;
    s.changed.store(false, std::memory_order_relaxed);
    const auto begin = reinterpret_cast<uintptr_t>(data);
    set_range(s, begin, begin + size);
    return i;
  }
  return -1;
}

bool changed(int slot) {
  return slot >= 0 && slot < kSlots && g_slots[slot].changed.load(std::memory_order_acquire);
}

bool changed_at(const void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  for (const Slot& s : g_slots) {
    uintptr_t begin = 0, end = 0;
    if (read_range(s, begin, end) && end != 0 && at >= begin && at < end)
      return s.changed.load(std::memory_order_acquire);
  }
  return false;
}

bool unwatch(int slot) {
  if (slot < 0 || slot >= kSlots) return false;
  Slot& s = g_slots[slot];
  set_range(s, 0, 0);
  const bool was_changed = s.changed.exchange(false, std::memory_order_acq_rel);
  s.taken.store(false, std::memory_order_release);
  return was_changed;
}

}  // namespace optimizer::mapped_inputs
