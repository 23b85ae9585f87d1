#pragma once
// The cancel request of one compression, heard from the start of the command. Preparing a job
// takes time before FFmpeg starts (the first encoder detection of the process, the stale sweep,
// a live encoder probe); a "CancelInProgressCompression" event for the run's identifier that
// arrives meanwhile is kept, and the run then never starts FFmpeg. One that arrives while FFmpeg
// runs kills it. The flag is always set before the child is killed.
//
// The listener is registered on window `main` by the constructor and removed by stop() or the
// destructor; requests heard after that change nothing. Events may be delivered on any thread;
// the owner calls the other members from the command's thread.

#include <memory>
#include <mutex>
#include <string>

#include "framework/core/app.h"
#include "framework/core/event_bus.h"
#include "framework/core/shared_child.h"

namespace lib::ffmpeg {

class CancelWatch {
 public:
  CancelWatch(const framework::AppHandle& app, std::string run_id);
  ~CancelWatch();
  CancelWatch(const CancelWatch&) = delete;
  CancelWatch& operator=(const CancelWatch&) = delete;

  // The identifier a request must match, byte for byte.
  const std::string& run_id() const { return run_id_; }
  // True once a matching request was heard.
  bool cancelled() const;
  // The started FFmpeg: a later request kills it, and one heard before kills it at once.
  void attach(std::shared_ptr<framework::SharedChild> child);
  // Removes the listener and lets go of the child.
  void stop();

 private:
  struct State {
    mutable std::mutex mutex;
    bool cancelled = false;
    std::shared_ptr<framework::SharedChild> child;
  };

  framework::EventBus& events_;
  std::string run_id_;
  std::shared_ptr<State> state_;
  framework::EventId listener_ = 0;
  bool listening_ = false;
};

}  // namespace lib::ffmpeg
