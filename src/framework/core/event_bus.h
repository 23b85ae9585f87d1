#pragma once
// Named events between the back end, the windows' pages and the framework.
//
// A listener is registered on a target: any window, or one window by label. emit() reaches
// every listener of the name; emit_to(label, ...) reaches the listeners on that window and
// those on any window. Listeners run synchronously on the emitting thread, inside the emit,
// one after another in registration order; a listener may unlisten (itself included) or
// listen from inside its call.
//
// Window observers see every event emitted to their window (or to all windows): the headless
// test window records through one.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/result.h"

namespace framework {

using EventId = std::uint64_t;

// Fired on a window's label when that window is destroyed.
inline constexpr const char* kWindowDestroyedEvent = "vorthanex://destroyed";

struct Event {
  std::string name;
  EventId id = 0;  // the id of the listener that receives it
  Json payload;
};

struct EventTarget {
  std::optional<std::string> window_label;  // nullopt: any window

  static EventTarget any() { return {}; }
  static EventTarget window(std::string label) { return {std::move(label)}; }
  bool matches(const std::string& label) const { return !window_label || *window_label == label; }
};

class EventBus {
 public:
  using Handler = std::function<void(const Event&)>;
  using Observer = std::function<void(const std::string& name, const Json& payload)>;

  EventId listen(EventTarget target, std::string name, Handler handler);
  void unlisten(EventId id);
  bool is_listening(EventId id) const;

  // To every listener of the name, on every window.
  void emit(const std::string& name, const Json& payload);
  // To the listeners on window `label` and those on any window.
  void emit_to(const std::string& label, const std::string& name, const Json& payload);

  EventId observe_window(std::string label, Observer observer);
  void unobserve(EventId id);

 private:
  struct Listener {
    EventTarget target;
    std::string name;
    std::shared_ptr<Handler> handler;
  };
  struct WindowObserver {
    std::string label;
    std::shared_ptr<Observer> observer;
  };
  void deliver(const std::optional<std::string>& label, const std::string& name,
               const Json& payload);

  mutable std::mutex mutex_;
  std::atomic<EventId> next_id_{1};
  std::map<EventId, Listener> listeners_;
  std::map<EventId, WindowObserver> observers_;
};

}  // namespace framework
