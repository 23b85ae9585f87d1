/*
 * Keeps listeners and window observers in maps keyed by ids from one counter, so map order follows
 * the order in which ids were drawn. Both emit paths go through deliver, which takes a snapshot
 * under the mutex and calls the handlers after releasing it.
 */
#include "framework/core/event_bus.h"

namespace framework {

EventId EventBus::listen(EventTarget target, std::string name, Handler handler) {
  // The atomic counter needs no lock, and listener and observer ids never collide because they
  // share it.
  EventId id = next_id_++;
  std::lock_guard lock(mutex_);
  // Held through a shared_ptr, so a snapshot in deliver can still call it after an unlisten erases
  // the entry.
  listeners_.emplace(id, Listener{std::move(target), std::move(name),
                                  std::make_shared<Handler>(std::move(handler))});
  return id;
}

void EventBus::unlisten(EventId id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

bool EventBus::is_listening(EventId id) const {
  std::lock_guard lock(mutex_);
  return listeners_.contains(id);
}

EventId EventBus::observe_window(std::string label, Observer observer) {
  EventId id = next_id_++;
  std::lock_guard lock(mutex_);
  observers_.emplace(
      id, WindowObserver{std::move(label), std::make_shared<Observer>(std::move(observer))});
  return id;
}

void EventBus::unobserve(EventId id) {
  std::lock_guard lock(mutex_);
  observers_.erase(id);
}

void EventBus::emit(const std::string& name, const Json& payload) {
  deliver(std::nullopt, name, payload);
}

void EventBus::emit_to(const std::string& label, const std::string& name, const Json& payload) {
  deliver(label, name, payload);
}

void EventBus::deliver(const std::optional<std::string>& label, const std::string& name,
                       const Json& payload) {
  // Snapshot under the lock, call outside it: handlers may listen or unlisten.
  std::vector<std::pair<EventId, std::shared_ptr<Handler>>> targets;
  std::vector<std::shared_ptr<Observer>> watchers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, l] : listeners_) {
      if (l.name != name) continue;
      if (label && !l.target.matches(*label)) continue;
      targets.emplace_back(id, l.handler);
    }
    for (const auto& [id, o] : observers_) {
      // With no label (emit), every observer sees the event, whatever its window; with a label,
      // only that window's observers do.
      if (!label || o.label == *label) watchers.push_back(o.observer);
    }
  }
  // Observers run before any listener.
  for (const auto& w : watchers) (*w)(name, payload);
  for (const auto& [id, handler] : targets) {
    // A listener removed by an earlier handler of this same emit is not called any more.
    if (!is_listening(id)) continue;
    (*handler)(Event{name, id, payload});
  }
}

}  // namespace framework
