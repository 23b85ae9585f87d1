#pragma once
// The stale-file sweep ages files against the coarse real-time clock, the one file systems stamp
// birth times with, so a file made within the current clock tick has age 0 and a sweep with
// limit 0 keeps it. A test that expects a fresh file to be swept first waits for the clock to
// pass the file's birth.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace sweep_clock {

// Waits (at most a second) until the coarse clock reads later than the file's birth time.
inline void wait_until_older(const std::filesystem::path& file) {
  struct statx stx {};
  if (::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &stx) != 0 ||
      !(stx.stx_mask & STATX_BTIME)) {
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec > stx.stx_btime.tv_sec ||
        (now.tv_sec == stx.stx_btime.tv_sec && now.tv_nsec > stx.stx_btime.tv_nsec)) {
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace sweep_clock
