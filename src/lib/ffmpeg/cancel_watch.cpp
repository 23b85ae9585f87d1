/*
 * Ties one compression's cancel flag and its FFmpeg child to a listener on window main. The
 * listener and the members share one State through a shared pointer, so the flag and the child
 * stay valid for a callback that runs on another thread. A matching request sets the flag under
 * the mutex, then kills whatever child is attached. attach() reads the flag after storing the
 * child, so a request heard on either side of the start still kills it.
 */
#include "lib/ffmpeg/cancel_watch.h"

#include "framework/core/log.h"
#include "lib/ffmpeg/cancel_request.h"
#include "lib/ffmpeg/child_kill.h"

namespace lib::ffmpeg {

CancelWatch::CancelWatch(const framework::AppHandle& app, std::string run_id)
    : events_(app.events()), run_id_(std::move(run_id)), state_(std::make_shared<State>()) {
  // The lambda copies the identifier and the shared State rather than capturing this, so it never
  // touches the watch's own members.
  listener_ =
      events_.listen(framework::EventTarget::window("main"), "CancelInProgressCompression",
                     [id = run_id_, state = state_](const framework::Event& event) {
                       const auto payload = read_cancel_payload(event.payload);
                       if (!payload || payload->video_id != id) return;
                       framework::log::get("lib::ffmpeg")->info("compression requested to cancel.");
                       // The child is copied out under the lock and killed outside it, so a slow
                       // kill never holds the mutex against cancelled() or attach().
                       std::shared_ptr<framework::SharedChild> child;
                       {
                         std::lock_guard lock(state->mutex);
                         state->cancelled = true;
                         child = state->child;
                       }
                       if (child) kill_and_log(*child);
                     });
  listening_ = true;
}

CancelWatch::~CancelWatch() { stop(); }

bool CancelWatch::cancelled() const {
  std::lock_guard lock(state_->mutex);
  return state_->cancelled;
}

void CancelWatch::attach(std::shared_ptr<framework::SharedChild> child) {
  bool already = false;
  {
    std::lock_guard lock(state_->mutex);
    state_->child = child;
    already = state_->cancelled;
  }
  // Heard between the last look at the flag and the start: the child must not run on.
  if (already) kill_and_log(*child);
}

void CancelWatch::stop() {
  if (!listening_) return;
  // The listener is removed before the child is released; a request already running in the
  // listener keeps its own copy of the child.
  events_.unlisten(listener_);
  listening_ = false;
  std::lock_guard lock(state_->mutex);
  state_->child.reset();
}

}  // namespace lib::ffmpeg
