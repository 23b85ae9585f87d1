// compress_video through the dispatcher against FFmpeg started directly with the same argument
// vector on the same clip. One warm-up call first, so the once-per-process encoder detection is
// not counted; the stale-file sweep before each call is. Runs alternate between the two ways.
//
// Usage: video_bench [runs=5] [clip seconds=10]

#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "framework/core/command.h"
#include "lib/ffmpeg/arguments.h"
#include "lib/ffmpeg/filters.h"
#include "video_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using video_test::Json;
namespace stdfs = std::filesystem;

// Sorts its own copy, then takes the middle element for an odd count or the mean of the two middle
// ones for an even count: {1, 3, 5, 7} gives (3 + 5) / 2 = 4.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// CPU seconds (user + system) of this process or of its reaped children.
double cpu_seconds(int who) {
  // RUSAGE_CHILDREN counts only children that have been waited for, so a run's FFmpeg must be
  // reaped before the reading after it; the lambda turns a timeval into seconds, e.g. 2 s and
  // 500000 µs give 2.5.
  rusage u{};
  getrusage(who, &u);
  const auto sec = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return sec(u.ru_utime) + sec(u.ru_stime);
}

double sum(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;

  video_test::VideoApp app;
  const stdfs::path work = framework::testing::make_temp_dir("video-bench");
  const stdfs::path clip = work / "clip.mp4";
  // Makes the clip with the same FFmpeg binary: a 640x360, 25 fps test pattern and a sine tone,
  // each of the given length, encoded with libx264 and AAC; -shortest ends the file with the
  // shorter stream.
  auto made =
      framework::Command(VORTHANEX_FFMPEG,
                         {"-v", "error", "-y", "-f", "lavfi", "-i",
                          fmt::format("testsrc2=s=640x360:r=25:d={}", seconds), "-f", "lavfi", "-i",
                          fmt::format("sine=d={}", seconds), "-c:v", "libx264", "-preset",
                          "ultrafast", "-c:a", "aac", "-shortest", clip.string()})
          .output();
  if (!made || !made->status.success()) {
    std::fprintf(stderr, "cannot make the clip\n");
    return 1;
  }

  Json request = video_test::compress_request(clip, "mp4");
  request["videoId"] = "bench";
  // The warm-up's result is dropped; it only pays for the once-per-process encoder detection
  // before any timing starts.
  auto warm = app.invoke("compress_video", request);
  if (!warm) {
    std::fprintf(stderr, "warm-up failed: %s\n", warm.error().c_str());
    return 1;
  }

  // The vector compress_video builds for this request (ironclad, quality switch off, CPU).
  lib::ffmpeg::CompressionArgs args;
  args.video_path = clip.string();
  args.encoder = lib::sys::gpu::HwEncoder::Libx264;
  args.quality = 101;
  args.preset = lib::ffmpeg::Preset::Ironclad;
  args.filter_chain = lib::ffmpeg::compression_filter_chain(std::nullopt, std::nullopt);
  args.extension = "mp4";
  args.output_path = (work / "bench.mp4").string();
  // Built once outside the loop, so direct runs start FFmpeg without any argument-building work.
  const std::vector<std::string> vector = lib::ffmpeg::compression_args(args);

  std::vector<double> direct, dispatched;
  double ffmpeg_cpu[2] = {0, 0};  // [direct, dispatched]
  double own_cpu = 0;             // this process while compress_video runs
  for (int i = 0; i < runs; ++i) {
    for (int way = 0; way < 2; ++way) {
      // Alternate which way goes first, so that drift of the machine is shared.
      const bool through_dispatcher = (way == 0) == (i % 2 == 1);
      const double children_before = cpu_seconds(RUSAGE_CHILDREN);
      const double self_before = cpu_seconds(RUSAGE_SELF);
      const auto start = Clock::now();
      if (through_dispatcher) {
        auto reply = app.invoke("compress_video", request);
        if (!reply) {
          std::fprintf(stderr, "compress_video failed: %s\n", reply.error().c_str());
          return 1;
        }
      } else {
        // All three standard streams go to Null, so the direct run reads no progress output at
        // all.
        framework::Command ffmpeg(VORTHANEX_FFMPEG, vector);
        ffmpeg.set_stdin(framework::Stdio::Null)
            .set_stdout(framework::Stdio::Null)
            .set_stderr(framework::Stdio::Null);
        auto child = ffmpeg.spawn();
        // If spawning failed, status is a default Result that is never inspected, since the check
        // below tests child first.
        auto status = child ? (*child)->wait() : framework::Result<framework::ExitStatus>();
        if (!child || !status || !status->success()) {
          std::fprintf(stderr, "direct FFmpeg failed\n");
          return 1;
        }
      }
      const double s = std::chrono::duration<double>(Clock::now() - start).count();
      (through_dispatcher ? dispatched : direct).push_back(s);
      // Each delta covers only that run's children, which is why the snapshots are taken just
      // before it starts.
      ffmpeg_cpu[through_dispatcher ? 1 : 0] += cpu_seconds(RUSAGE_CHILDREN) - children_before;
      // RUSAGE_SELF covers every thread of this process, so the dispatcher's work in any thread is
      // counted.
      if (through_dispatcher) own_cpu += cpu_seconds(RUSAGE_SELF) - self_before;
    }
  }

  fmt::print("clip: {} s of 640x360 at 25 fps with audio; {} runs each way\n", seconds, runs);
  fmt::print("direct FFmpeg      median {:.3f} s  total {:.3f} s\n", median(direct), sum(direct));
  fmt::print("compress_video     median {:.3f} s  total {:.3f} s\n", median(dispatched),
             sum(dispatched));
  fmt::print("ratio (medians)    {:.4f}\n", median(dispatched) / median(direct));
  // The goal is on totals: 10.00 s direct against 10.15 s dispatched gives 1.0150.
  fmt::print("ratio (totals)     {:.4f}   goal: at most 1.02\n", sum(dispatched) / sum(direct));
  fmt::print("FFmpeg CPU time    direct {:.3f} s  through compress_video {:.3f} s\n", ffmpeg_cpu[0],
             ffmpeg_cpu[1]);
  // own_cpu is in seconds; 0.0125 s over 5 calls prints 2.50 ms a call.
  fmt::print("back-end CPU time  {:.4f} s over {} calls ({:.2f} ms a call)\n", own_cpu, runs,
             own_cpu / runs * 1000);
  stdfs::remove_all(work);
  return 0;
}
