// FFMPEG::get_video_info and FFMPEG::generate_video_thumbnail: one FFmpeg run each, with a
// window-destroyed listener that kills it and one background task that waits for it.

#include <sys/stat.h>

#include <memory>

#include "framework/core/event_bus.h"
#include "framework/core/log.h"
#include "framework/core/pipe.h"
#include "framework/core/shared_child.h"
#include "lib/domain/ids.h"
#include "lib/ffmpeg/arguments.h"
#include "lib/ffmpeg/child_kill.h"
#include "lib/ffmpeg/display_path.h"
#include "lib/ffmpeg/input_echo.h"
#include "lib/ffmpeg/output_patterns.h"
#include "lib/ffmpeg/runner.h"
#include "lib/fs/files.h"

namespace lib::ffmpeg {
namespace {

constexpr const char* kMainWindow = "main";

// Any entry that can be looked up passes (a folder too, for FFmpeg to refuse), except those that
// would block FFmpeg's open or read for ever: a named pipe, a socket, a device.
framework::Status check_video_path(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return framework::fail("File does not exist in given path.");
  if (auto refusal = fs::special_file_refusal(st.st_mode)) return framework::fail(*refusal);
  return {};
}

struct InfoReading {
  ScannedVideoInfo info;
  bool wait_failed = false;
};

InfoReading read_description(std::shared_ptr<framework::SharedChild> child,
                             const std::string& video_path) {
  InfoReading reading;
  if (auto err = child->take_stderr()) {
    if (auto scanner = VideoInfoScanner::compile()) {
      // The line that names the input echoes the user's file name: only what follows is read.
      framework::LineReader reader(
          after_input_line(framework::LineReader::fd_source(err->fd()), video_path));
      scanner->scan(reader);
      reading.info = scanner->info();
    }
    // Closing our end early is fine: the rest of the description is not needed, and the exit
    // status is not examined.
    err->close();
  }
  reading.wait_failed = !child->wait().has_value();
  return reading;
}

// Runs `child` under a window-destroyed listener while `task` waits for it; then removes the
// listener and kills the child (normally a no-op by then).
template <typename Task>
auto supervise(const framework::AppHandle& app, std::shared_ptr<framework::SharedChild> child,
               Task task, bool log_final_kill) -> framework::Result<std::invoke_result_t<Task>> {
  framework::EventBus& events = app.events();
  const framework::EventId listener =
      events.listen(framework::EventTarget::window(kMainWindow), framework::kWindowDestroyedEvent,
                    [child](const framework::Event&) { kill_and_log(*child); });
  auto joined = app.runtime().spawn_joinable(std::move(task)).join();
  events.unlisten(listener);
  if (auto killed = child->kill(); !killed) {
    framework::log::get("lib::ffmpeg")
        ->error("child process could not be killed {}", killed.error());
  } else if (log_final_kill) {
    framework::log::get("lib::ffmpeg")->info("child process killed.");
  }
  return joined;
}

}  // namespace

framework::Result<domain::VideoInfo> FFMPEG::get_video_info(const std::string& video_path) {
  if (auto checked = check_video_path(video_path); !checked)
    return framework::fail(checked.error());
  ffmpeg_command_.args(video_info_args(video_path));
  ffmpeg_command_.set_stderr(framework::Stdio::Pipe);
  ffmpeg_command_.set_stdout(framework::Stdio::Null);
  auto spawned = spawn_attached();
  if (!spawned) return framework::fail(spawned.error());
  std::shared_ptr<framework::SharedChild> child = *spawned;
  auto reading = supervise(
      app_handle_, child, [child, video_path] { return read_description(child, video_path); },
      false);
  if (!reading) return framework::fail(reading.error());
  if (reading->wait_failed) return framework::fail("Video file is corrupted");
  return domain::VideoInfo{reading->info.duration, reading->info.dimensions, reading->info.fps};
}

framework::Result<domain::VideoThumbnail> FFMPEG::generate_video_thumbnail(
    const std::string& video_path) {
  if (auto checked = check_video_path(video_path); !checked)
    return framework::fail(checked.error());
  const std::string id = domain::new_job_id(domain::kThumbnailIdLength);
  const std::string file_name = id + ".jpg";
  const std::string output_path = display_path(asset_dir_ / file_name);
  ffmpeg_command_.args(thumbnail_args(video_path, output_path));
  // Nothing reads FFmpeg's output streams here; the null device keeps them from filling.
  ffmpeg_command_.set_stdout(framework::Stdio::Null);
  ffmpeg_command_.set_stderr(framework::Stdio::Null);
  auto spawned = spawn_attached();
  if (!spawned) return framework::fail(spawned.error());
  std::shared_ptr<framework::SharedChild> child = *spawned;
  auto failed = supervise(
      app_handle_, child,
      [child] {
        const auto status = child->wait();
        return !status || !status->success();
      },
      true);
  if (!failed) return framework::fail(failed.error());
  if (*failed) return framework::fail("Video is corrupted.");
  return domain::VideoThumbnail{id, file_name, output_path};
}

}  // namespace lib::ffmpeg
