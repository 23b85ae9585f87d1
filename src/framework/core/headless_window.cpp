/*
 * A recording window. create registers an observer on the application's event bus for the window's
 * label. Every event delivered to that label is appended to received_ under the mutex and wakes
 * wait_for. The window holds the application only weakly.
 */
#include "framework/core/headless_window.h"

namespace framework {

std::shared_ptr<HeadlessWindow> HeadlessWindow::create(const AppHandle& app, std::string label) {
  // The constructor is private, so make_shared cannot reach it.
  std::shared_ptr<HeadlessWindow> window(new HeadlessWindow(app.downgrade(), std::move(label)));
  std::weak_ptr<HeadlessWindow> weak = window;
  window->observer_ = app.events().observe_window(
      window->label_, [weak](const std::string& name, const Json& payload) {
        if (auto w = weak.lock()) w->record(name, payload);
      });
  app.add_window(window);
  return window;
}

HeadlessWindow::~HeadlessWindow() {
  if (auto app = app_.upgrade()) app->events().unobserve(observer_);
}

void HeadlessWindow::emit(const std::string& name, const Json& payload) {
  if (auto app = app_.upgrade()) app->events().emit_to(label_, name, payload);
}

void HeadlessWindow::destroy() {
  {
    std::lock_guard lock(mutex_);
    // A second call returns here, so the destroyed event fires only once.
    if (destroyed_) return;
    destroyed_ = true;
  }
  auto app = app_.upgrade();
  if (!app) return;
  auto self = shared_from_this();  // keep alive while the application lets go of it
  app->remove_window(label_);
  // The observer is removed only in the destructor, so the window records its own destroyed event.
  app->events().emit_to(label_, kWindowDestroyedEvent, nullptr);
}

void HeadlessWindow::record(const std::string& name, const Json& payload) {
  std::lock_guard lock(mutex_);
  received_.push_back({name, payload});
  changed_.notify_all();
}

std::vector<HeadlessWindow::Received> HeadlessWindow::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<HeadlessWindow::Received> HeadlessWindow::received(const std::string& name) const {
  std::lock_guard lock(mutex_);
  std::vector<Received> out;
  for (const auto& r : received_)
    if (r.name == name) out.push_back(r);
  return out;
}

bool HeadlessWindow::wait_for(const std::string& name, std::size_t count,
                              std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Returns false when the timeout passes before the count is reached.
  return changed_.wait_for(lock, timeout, [&] {
    std::size_t n = 0;
    for (const auto& r : received_)
      if (r.name == name) ++n;
    return n >= count;
  });
}

}  // namespace framework
