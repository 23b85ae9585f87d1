// The back end as the application runs it, with the real command table and the real FFmpeg
// beside this executable: starts a long compression, and once FFmpeg reports progress prints
// the line "ffmpeg <pid> <temporary home>", then waits to be killed.
#include <unistd.h>

#include <cstdio>

#include "video_support.h"

int main() {
  using namespace std::chrono_literals;
  video_test::VideoApp app;
  auto reply = app.invoke_async("compress_video", video_test::long_compress_request("killed"));
  if (!app.main_window().wait_for("VideoCompressionProgress", 1, 120s)) return 1;
  const auto children = video_test::child_pids();
  if (children.size() != 1) return 2;
  std::printf("ffmpeg %d %s\n", children[0], app.home().c_str());
  std::fflush(stdout);
  for (;;) ::pause();
}
