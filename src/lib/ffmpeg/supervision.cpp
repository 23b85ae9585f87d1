// FFMPEG::run_child: the compression's child process, its progress reader and forwarder, and
// the cancel and window-destroyed listeners.

#include <memory>

#include "framework/core/event_bus.h"
#include "framework/core/log.h"
#include "framework/core/pipe.h"
#include "framework/core/shared_child.h"
#include "framework/core/utf8.h"
#include "lib/ffmpeg/arguments.h"
#include "lib/ffmpeg/child_kill.h"
#include "lib/ffmpeg/output_patterns.h"
#include "lib/ffmpeg/progress_queue.h"
#include "lib/ffmpeg/quoted.h"
#include "lib/ffmpeg/runner.h"

namespace lib::ffmpeg {
namespace {

constexpr const char* kMainWindow = "main";
constexpr const char* kProgressEvent = "VideoCompressionProgress";

spdlog::logger& ffmpeg_log() {
  static const auto logger = framework::log::get("lib::ffmpeg");
  return *logger;
}

struct ProgressEnd {
  bool failed = false;       // the wait failed or the child's status was no success
  bool wrote_video = false;  // a report counted video frames
};

// Drains FFmpeg's standard output, queues every non-empty out_time value, then waits for the
// child.
ProgressEnd read_progress(std::shared_ptr<framework::SharedChild> child,
                          ProgressQueue::Sender sender) {
  ProgressEnd end;
  if (auto out = child->take_stdout()) {
    auto matcher = OutTimeMatcher::compile();
    using framework::LineReader;
    LineReader reader = LineReader::from_fd(out->fd());
    while (auto line = reader.read_terminated_line(LineReader::Split::kAtLineFeedElseReturn)) {
      if (!framework::utf8::is_valid(*line)) continue;
      ffmpeg_log().debug("stdout: {}", quote_literal(*line));
      // FFmpeg's reports hold a frame count exactly when the output has a video stream.
      if (line->starts_with("frame=")) end.wrote_video = true;
      if (!matcher) continue;
      auto value = matcher->find(*line);
      if (value && !value->empty()) (void)sender.send(std::move(*value));
    }
    out->close();
  }
  const auto status = child->wait();
  end.failed = !status || !status->success();
  child.reset();
  sender.close();
  return end;
}

// Emits each queued value through the window `main`, looked up anew for every value, until the
// queue is closed and empty.
void forward_progress(framework::AppHandle app, ProgressQueue::Receiver receiver,
                      const std::string& run_id, const std::string& file_name) {
  while (auto value = receiver.receive()) {
    auto window = app.get_window(kMainWindow);
    if (!window) continue;
    window->emit(kProgressEvent,
                 domain::to_json(domain::VideoCompressionProgress{run_id, file_name, *value}));
  }
}

}  // namespace

framework::Result<std::shared_ptr<framework::SharedChild>> FFMPEG::spawn_attached() {
  auto spawned = ffmpeg_command_.spawn();
  if (!spawned) return framework::fail(spawned.error());
  if (!app_handle_.get_window(kMainWindow)) {
    (void)(*spawned)->kill();
    return framework::fail("Could not attach to main window");
  }
  return *spawned;
}

ChildOutcome FFMPEG::run_child(const std::vector<std::string>& args, CancelWatch& cancel,
                               const std::string& file_name) {
  // The last look before FFmpeg starts: a request heard while the job was prepared ends it here.
  if (cancel.cancelled()) return Cancelled{};
  ffmpeg_command_.args(args);
  ffmpeg_command_.set_stdout(framework::Stdio::Pipe);
  // FFmpeg can never stall on an unread standard error.
  ffmpeg_command_.set_stderr(framework::Stdio::Null);
  auto spawned = spawn_attached();
  if (!spawned) return Failed{spawned.error()};
  std::shared_ptr<framework::SharedChild> child = *spawned;

  framework::EventBus& events = app_handle_.events();
  const auto main_window = framework::EventTarget::window(kMainWindow);
  const framework::EventId destroyed_listener = events.listen(
      main_window, framework::kWindowDestroyedEvent, [child](const framework::Event&) {
        ffmpeg_log().info("window main was destroyed; stopping the compression.");
        kill_and_log(*child);
      });
  cancel.attach(child);

  const std::string run_id = cancel.run_id();
  auto [sender, receiver] = ProgressQueue::make();
  auto reader = app_handle_.runtime().spawn_joinable([child, sender = std::move(sender)]() mutable {
    return read_progress(child, std::move(sender));
  });
  app_handle_.runtime().spawn([app = app_handle_, receiver = std::move(receiver), run_id,
                               file_name] { forward_progress(app, receiver, run_id, file_name); });

  std::optional<std::string> message;
  if (auto joined = reader.join(); !joined) {
    message = joined.error();
  } else if (joined->failed) {
    message = "Video is corrupted.";
  } else if (!joined->wrote_video) {
    // An audio file (cover art is left out) gives FFmpeg nothing to encode as the video.
    message = std::string(kNoVideoStream);
  }

  events.unlisten(destroyed_listener);
  cancel.stop();
  kill_and_log(*child);

  if (cancel.cancelled()) return Cancelled{};
  if (message) return Failed{*message};
  return Finished{};
}

}  // namespace lib::ffmpeg
