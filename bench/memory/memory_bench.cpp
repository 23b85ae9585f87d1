// The back end's memory over repeated passes of work: compress_image over a corpus of pictures
// (as Batch Images sends it: to WebP at quality 75, one job after another, each output taken
// away from the assets folder at once), and, with --videos N, N compress_video jobs started
// together at the start of each pass (as a batch of videos beside it). After each pass the
// process idles for a moment, then prints its unique set size (USS: private clean + private
// dirty pages), its anonymous memory and its resident size, read from /proc/self/smaps_rollup.
// Memory that comes back stays flat from the second pass on; memory that is leaked, or kept
// by the allocator, climbs with every pass.
//
// Usage: memory_bench [--passes N] [--videos N] [--idle-ms N] [--format EXT] [--quality Q]
//                     [--untuned | --no-settings | --no-release] [--trim] picture-or-folder...
//   --untuned  leaves the allocator as glibc sets it up: neither the application's settings
//              (app::tune_allocator) nor the release after each command; --no-settings and
//              --no-release leave out one of the two
//   --trim     also prints the figures after malloc_trim(0), which returns every free page:
//              what is left after it is held, not merely kept by the allocator

#include <fmt/format.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/command.h"
#include "lib/commands/command_table.h"
#include "lib/fs/data_dir.h"
#include "main/allocator.h"
#include "support/test_app.h"

namespace {

namespace stdfs = std::filesystem;
using framework::Json;
using Clock = std::chrono::steady_clock;

struct Usage {
  double uss_mib = 0, anon_mib = 0, rss_mib = 0;
};

Usage read_usage() {
  std::ifstream in("/proc/self/smaps_rollup");
  std::string key;
  long kib = 0;
  std::string unit;
  long clean = 0, dirty = 0, anon = 0, rss = 0;
  while (in >> key) {
    if (key.back() != ':') {
      std::getline(in, unit);
      continue;
    }
    in >> kib >> unit;
    if (key == "Private_Clean:") clean = kib;
    if (key == "Private_Dirty:") dirty = kib;
    if (key == "Anonymous:") anon = kib;
    if (key == "Rss:") rss = kib;
  }
  return {(clean + dirty) / 1024.0, anon / 1024.0, rss / 1024.0};
}

bool is_picture(const stdfs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".webp" || ext == ".gif" ||
         ext == ".tif" || ext == ".tiff";
}

std::vector<stdfs::path> collect(const std::vector<std::string>& roots) {
  std::vector<stdfs::path> out;
  for (const auto& root : roots) {
    if (stdfs::is_directory(root)) {
      for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && is_picture(entry.path())) out.push_back(entry.path());
      }
    } else if (stdfs::is_regular_file(root)) {
      out.push_back(root);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The clip each video job compresses: 640x360, 25 fps, 4 s with audio, made once.
stdfs::path make_clip(const stdfs::path& dir) {
  const stdfs::path clip = dir / "clip.mp4";
  auto made =
      framework::Command(VORTHANEX_FFMPEG,
                         {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=4",
                          "-f", "lavfi", "-i", "sine=d=4", "-c:v", "libx264", "-preset",
                          "ultrafast", "-c:a", "aac", "-shortest", clip.string()})
          .output();
  if (!made || !made->status.success()) return {};
  return clip;
}

// CPU seconds of this process, all threads: user and system (page faults show in the latter).
std::pair<double, double> cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto sec = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return {sec(u.ru_utime), sec(u.ru_stime)};
}

}  // namespace

int main(int argc, char** argv) {
  int passes = 4, videos = 0, idle_ms = 3000, quality = 75;
  std::string format = "webp";
  bool settings = true, release = true, trim = false;
  std::vector<std::string> roots;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--passes") {
      passes = std::atoi(next().c_str());
    } else if (a == "--videos") {
      videos = std::atoi(next().c_str());
    } else if (a == "--idle-ms") {
      idle_ms = std::atoi(next().c_str());
    } else if (a == "--format") {
      format = next();
    } else if (a == "--quality") {
      quality = std::atoi(next().c_str());
    } else if (a == "--untuned") {
      settings = release = false;
    } else if (a == "--no-settings") {
      settings = false;
    } else if (a == "--no-release") {
      release = false;
    } else if (a == "--trim") {
      trim = true;
    } else {
      roots.push_back(a);
    }
  }
  // As early as the application does it: before any thread but this one exists.
  if (settings) app::tune_allocator();

  const auto pictures = collect(roots);
  if (pictures.empty() && videos == 0) {
    std::fprintf(stderr, "usage: %s [--passes N] [--videos N] [--untuned] picture-or-folder...\n",
                 argv[0]);
    return 2;
  }

  // The tests' video support is not used here: it keeps every log record of the process, and
  // FFmpeg's jobs log plenty; in the application records go nowhere.
  framework::testing::TestApp app("vorthanex-memory-bench");
  if (auto dir = lib::fs::setup_app_data_dir(app.app()); !dir) {
    std::fprintf(stderr, "cannot set up the data folder: %s\n", dir.error().c_str());
    return 1;
  }
  if (release)
    app.dispatcher().set_command_handler(app::releasing_freed_memory(lib::commands::handle));
  const stdfs::path work = framework::testing::make_temp_dir("memory-bench");
  const stdfs::path clip = videos > 0 ? make_clip(work) : stdfs::path{};
  if (videos > 0 && clip.empty()) {
    std::fprintf(stderr, "cannot make the clip\n");
    return 1;
  }

  const Usage start = read_usage();
  fmt::print(
      "{} pictures, {} video jobs a pass, allocator settings {}, release after commands {}\n",
      pictures.size(), videos, settings ? "on" : "off", release ? "on" : "off");
  fmt::print("start:  USS {:7.1f} MiB  anonymous {:7.1f} MiB  RSS {:7.1f} MiB\n", start.uss_mib,
             start.anon_mib, start.rss_mib);
  std::vector<double> uss;
  for (int pass = 1; pass <= passes; ++pass) {
    const auto began = Clock::now();
    const auto cpu_before = cpu_seconds();
    std::vector<std::future<framework::Result<Json>>> running;
    for (int v = 0; v < videos; ++v) {
      // As the page sends it: every key present, the quality switch off.
      const Json request{{"videoPath", clip.string()},
                         {"convertToExtension", "mp4"},
                         {"presetName", "ironclad"},
                         {"preferredEncoder", "auto"},
                         {"videoId", fmt::format("bench{}x{}", pass, v)},
                         {"shouldMuteVideo", false},
                         {"quality", 101},
                         {"dimensions", nullptr},
                         {"fps", nullptr},
                         {"transformsHistory", nullptr}};
      running.push_back(app.invoke_async("compress_video", request));
    }
    int failed = 0;
    for (const auto& picture : pictures) {
      auto reply = app.invoke("compress_image", Json{{"imagePath", picture.string()},
                                                     {"convertToExtension", format},
                                                     {"quality", quality}});
      if (!reply) {
        ++failed;
        continue;
      }
      std::error_code ec;
      stdfs::remove((*reply)["filePath"].get<std::string>(), ec);
    }
    for (auto& job : running) {
      auto reply = job.get();
      if (!reply) {
        ++failed;
        continue;
      }
      std::error_code ec;
      if (reply->is_object()) stdfs::remove((*reply)["filePath"].get<std::string>(), ec);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    const auto cpu_after = cpu_seconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(idle_ms));
    const Usage u = read_usage();
    uss.push_back(u.uss_mib);
    fmt::print(
        "pass {}: USS {:7.1f} MiB  anonymous {:7.1f} MiB  RSS {:7.1f} MiB  ({:.1f} s, CPU {:.1f} s "
        "user + {:.1f} s system{})\n",
        pass, u.uss_mib, u.anon_mib, u.rss_mib, seconds, cpu_after.first - cpu_before.first,
        cpu_after.second - cpu_before.second,
        failed ? fmt::format(", {} jobs failed", failed) : "");
    if (trim) {
      malloc_trim(0);
      const Usage t = read_usage();
      fmt::print("  after malloc_trim: USS {:7.1f} MiB  anonymous {:7.1f} MiB\n", t.uss_mib,
                 t.anon_mib);
    }
    std::fflush(stdout);
  }
  if (uss.size() >= 2) {
    fmt::print("growth after the first pass: {:+.1f} % ({:+.1f} MiB)\n",
               100.0 * (uss.back() - uss.front()) / uss.front(), uss.back() - uss.front());
  }
  std::error_code ec;
  stdfs::remove_all(work, ec);
  return 0;
}
