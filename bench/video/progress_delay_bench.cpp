// The delay from a progress line written on FFmpeg's standard output to its
// "VideoCompressionProgress" event reaching the window `main`. The `vorthanex_ffmpeg` beside
// this executable writes its clock into every out_time value, 10 ms apart.
//
// Usage: video_progress_delay_bench [lines=200]

#include <fmt/format.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

#include "video_support.h"

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 200;
  ::setenv("VORTHANEX_BENCH_LINES", std::to_string(lines).c_str(), 1);

  video_test::VideoApp app;
  std::mutex mutex;
  std::vector<double> delays_ms;
  app.app().events().observe_window(
      "main", [&](const std::string& name, const video_test::Json& payload) {
        if (name != "VideoCompressionProgress") return;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const long long written = std::stoll(payload["currentDuration"].get<std::string>());
        const long long ns = now.tv_sec * 1'000'000'000LL + now.tv_nsec;
        std::lock_guard lock(mutex);
        delays_ms.push_back(static_cast<double>(ns - written) / 1e6);
      });

  const auto input = app.home() / "input.mp4";
  std::ofstream(input) << "x";
  auto warm = app.invoke("compress_video", video_test::compress_request(input, "mp4"));
  if (!warm) {
    std::fprintf(stderr, "compress_video failed: %s\n", warm.error().c_str());
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the forwarder may still emit
  std::vector<double> d;
  {
    std::lock_guard lock(mutex);
    d = delays_ms;
  }
  if (d.empty()) {
    std::fprintf(stderr, "no progress event arrived\n");
    return 1;
  }
  std::sort(d.begin(), d.end());
  const auto at = [&](double q) { return d[static_cast<std::size_t>(q * (d.size() - 1))]; };
  fmt::print("progress events: {} of {} lines\n", d.size(), lines);
  fmt::print(
      "delay write -> window: median {:.3f} ms  p95 {:.3f} ms  max {:.3f} ms"
      "   goal: under 50 ms\n",
      at(0.5), at(0.95), d.back());
  return 0;
}
