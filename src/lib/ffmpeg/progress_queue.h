#pragma once
// The unbounded queue between a compression's progress reader and its forwarder. Sending never
// waits, so the reader always keeps FFmpeg's output drained however slowly events go out. The
// queue closes when its sender is dropped (or closed); receiving then drains what is left and
// ends. Thread-safe.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace lib::ffmpeg {

class ProgressQueue {
  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::string> items;
    bool closed = false;
  };

 public:
  class Sender {
   public:
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(Sender&&) = delete;
    ~Sender() { close(); }
    // False once the queue is closed.
    bool send(std::string value) {
      if (!state_) return false;
      std::lock_guard lock(state_->mutex);
      if (state_->closed) return false;
      state_->items.push_back(std::move(value));
      state_->ready.notify_one();
      return true;
    }
    void close() {
      if (!state_) return;
      {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
      }
      state_->ready.notify_all();
      state_.reset();
    }

   private:
    friend class ProgressQueue;
    explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  class Receiver {
   public:
    // Waits for the next value; nullopt once the queue is closed and empty.
    std::optional<std::string> receive() {
      std::unique_lock lock(state_->mutex);
      state_->ready.wait(lock, [&] { return !state_->items.empty() || state_->closed; });
      if (state_->items.empty()) return std::nullopt;
      std::string value = std::move(state_->items.front());
      state_->items.pop_front();
      return value;
    }

   private:
    friend class ProgressQueue;
    explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  // One sender and one receiver over a new queue.
  static std::pair<Sender, Receiver> make() {
    auto state = std::make_shared<State>();
    return {Sender(state), Receiver(state)};
  }
};

}  // namespace lib::ffmpeg
