// FFMPEG::run_child: the compression's child process, its progress reader and forwarder, and
// the cancel and window-destroyed listeners.

#include <memory>
#include <mutex>

#include "framework/core/event_bus.h"
#include "framework/core/log.h"
#include "framework/core/pipe.h"
#include "framework/core/shared_child.h"
#include "framework/core/utf8.h"
#include "lib/ffmpeg/cancel_request.h"
#include "lib/ffmpeg/child_kill.h"
#include "lib/ffmpeg/output_patterns.h"
#include "lib/ffmpeg/progress_queue.h"
#include "lib/ffmpeg/quoted.h"
#include "lib/ffmpeg/runner.h"

namespace lib::ffmpeg {
namespace {

constexpr const char* kMainWindow = "main";
constexpr const char* kProgressEvent = "VideoCompressionProgress";
constexpr const char* kCancelEvent = "CancelInProgressCompression";

spdlog::logger& ffmpeg_log() {
  static const auto logger = framework::log::get("lib::ffmpeg");
  return *logger;
}

struct CancelledFlag {
  std::mutex mutex;
  bool value = false;
};

// Drains FFmpeg's standard output, queues every non-empty out_time value, then waits for the
// child. Returns true when the child failed (the wait failed or its status was no success).
bool read_progress(std::shared_ptr<framework::SharedChild> child, ProgressQueue::Sender sender) {
  if (auto out = child->take_stdout()) {
    auto matcher = OutTimeMatcher::compile();
    using framework::LineReader;
    LineReader reader = LineReader::from_fd(out->fd());
    while (auto line = reader.read_terminated_line(LineReader::Split::kAtLineFeedElseReturn)) {
      if (!framework::utf8::is_valid(*line)) continue;
      ffmpeg_log().debug("stdout: {}", quote_literal(*line));
      if (!matcher) continue;
      auto value = matcher->find(*line);
      if (value && !value->empty()) (void)sender.send(std::move(*value));
    }
    out->close();
  }
  const auto status = child->wait();
  const bool failed = !status || !status->success();
  child.reset();
  sender.close();
  return failed;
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

ChildOutcome FFMPEG::run_child(const std::vector<std::string>& args, const std::string& run_id,
                               const std::string& file_name) {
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

  auto cancelled = std::make_shared<CancelledFlag>();
  const framework::EventId cancel_listener = events.listen(
      main_window, kCancelEvent, [run_id, child, cancelled](const framework::Event& event) {
        const auto payload = read_cancel_payload(event.payload);
        if (!payload || payload->video_id != run_id) return;
        ffmpeg_log().info("compression requested to cancel.");
        {
          std::lock_guard lock(cancelled->mutex);
          cancelled->value = true;
        }
        kill_and_log(*child);
      });

  auto [sender, receiver] = ProgressQueue::make();
  auto reader = app_handle_.runtime().spawn_joinable([child, sender = std::move(sender)]() mutable {
    return read_progress(child, std::move(sender));
  });
  app_handle_.runtime().spawn([app = app_handle_, receiver = std::move(receiver), run_id,
                               file_name] { forward_progress(app, receiver, run_id, file_name); });

  std::optional<std::string> message;
  if (auto joined = reader.join(); !joined) {
    message = joined.error();
  } else if (*joined) {
    message = "Video is corrupted.";
  }

  events.unlisten(destroyed_listener);
  events.unlisten(cancel_listener);
  kill_and_log(*child);

  bool was_cancelled = false;
  {
    std::lock_guard lock(cancelled->mutex);
    was_cancelled = cancelled->value;
  }
  if (was_cancelled) return Cancelled{};
  if (message) return Failed{*message};
  return Finished{};
}

}  // namespace lib::ffmpeg
