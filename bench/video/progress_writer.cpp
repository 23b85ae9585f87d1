// Stands in for FFmpeg in the progress-delay benchmark. The encoder detection's dummy encode
// fails, as VideoToolbox does here. A compression writes out_time lines whose value is the
// CLOCK_REALTIME instant (nanoseconds) taken just before the line is written, in the same
// key=value report form FFmpeg uses, then exits with 0.

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "color=c=black:s=256x256") == 0) return 1;
  }
  const char* count_text = std::getenv("VORTHANEX_BENCH_LINES");
  const int lines = count_text ? std::atoi(count_text) : 200;
  for (int i = 0; i < lines; ++i) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long ns = now.tv_sec * 1'000'000'000LL + now.tv_nsec;
    const std::string report =
        "frame=" + std::to_string(i) + "\nout_time=" + std::to_string(ns) + "\nprogress=continue\n";
    if (write(STDOUT_FILENO, report.data(), report.size()) < 0) return 2;
    usleep(10'000);
  }
  return 0;
}
