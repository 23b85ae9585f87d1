#pragma once
// The application handle: managed state (one instance per type), the async pool, the event
// bus and the windows. Copies share one application; every member is thread-safe.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>

#include "framework/core/event_bus.h"
#include "framework/core/runtime.h"
#include "framework/core/window.h"

namespace framework {

namespace detail {
struct AppState {
  std::mutex mutex;
  std::map<std::type_index, std::shared_ptr<void>> managed;
  std::map<std::string, std::shared_ptr<Window>> windows;
  Runtime runtime;
  EventBus events;
};
}  // namespace detail

class WeakAppHandle;

class AppHandle {
 public:
  static AppHandle create() { return AppHandle(std::make_shared<detail::AppState>()); }

  // Registers T once. Returns false (and keeps the first) when T is already managed.
  template <class T>
  bool manage(std::shared_ptr<T> value) const {
    std::lock_guard lock(inner_->mutex);
    return inner_->managed.emplace(std::type_index(typeid(T)), std::move(value)).second;
  }
  template <class T>
  T* try_state() const {
    std::lock_guard lock(inner_->mutex);
    auto it = inner_->managed.find(std::type_index(typeid(T)));
    return it == inner_->managed.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  // REQUIRES: T is managed (a missing service is a programming error; it aborts).
  template <class T>
  T& state() const {
    T* p = try_state<T>();
    if (p == nullptr) std::abort();
    return *p;
  }

  Runtime& runtime() const { return inner_->runtime; }
  EventBus& events() const { return inner_->events; }

  std::shared_ptr<Window> get_window(const std::string& label) const;
  void add_window(std::shared_ptr<Window> window) const;
  void remove_window(const std::string& label) const;

  WeakAppHandle downgrade() const;

 private:
  friend class WeakAppHandle;
  explicit AppHandle(std::shared_ptr<detail::AppState> inner) : inner_(std::move(inner)) {}
  std::shared_ptr<detail::AppState> inner_;
};

// For objects the application owns that need to reach it back (windows) without a cycle.
class WeakAppHandle {
 public:
  WeakAppHandle() = default;
  std::optional<AppHandle> upgrade() const {
    if (auto p = inner_.lock()) return AppHandle(std::move(p));
    return std::nullopt;
  }

 private:
  friend class AppHandle;
  explicit WeakAppHandle(std::weak_ptr<detail::AppState> inner) : inner_(std::move(inner)) {}
  std::weak_ptr<detail::AppState> inner_;
};

}  // namespace framework
