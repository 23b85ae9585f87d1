/*
 * Window bookkeeping for the application handle: each method locks the shared state's mutex, and
 * windows are keyed by their label.
 */
#include "framework/core/app.h"

namespace framework {

std::shared_ptr<Window> AppHandle::get_window(const std::string& label) const {
  std::lock_guard lock(inner_->mutex);
  auto it = inner_->windows.find(label);
  // A shared owner is returned, so the window stays usable after the lock is released, even if
  // another thread removes it meanwhile.
  return it == inner_->windows.end() ? nullptr : it->second;
}

void AppHandle::add_window(std::shared_ptr<Window> window) const {
  std::lock_guard lock(inner_->mutex);
  auto label = window->label();
  // A window already stored under the same label is replaced, and its last reference here is
  // dropped while the lock is held.
  inner_->windows[label] = std::move(window);
}

void AppHandle::remove_window(const std::string& label) const {
  std::shared_ptr<Window> removed;  // destroyed outside the lock
  std::lock_guard lock(inner_->mutex);
  auto it = inner_->windows.find(label);
  if (it != inner_->windows.end()) {
    removed = std::move(it->second);
    inner_->windows.erase(it);
  }
}

WeakAppHandle AppHandle::downgrade() const { return WeakAppHandle(inner_); }

}  // namespace framework
