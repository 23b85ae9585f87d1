#pragma once
// A process-wide value that is set at most once and then read without locking. When several
// threads reach an unset cell together, one runs the initialisation and the others wait for it.
// An initialisation that fails leaves the cell unset, so the next use tries again. The value is
// never cleared. An initialisation may initialise a different cell, never its own.

#include <atomic>
#include <expected>
#include <mutex>
#include <optional>
#include <utility>

namespace lib::sys::gpu {

template <typename T>
class OnceCell {
 public:
  // The value, or null while unset. Lock-free once set.
  const T* get() const noexcept {
    return set_.load(std::memory_order_acquire) ? &*value_ : nullptr;
  }

  // init: () -> std::expected<T, E>. Returns the value, or the error of this call's failed
  // initialisation.
  template <typename Init>
  auto get_or_try_init(Init&& init)
      -> std::expected<const T*, typename decltype(init())::error_type> {
    if (const T* value = get()) return value;
    std::lock_guard lock(mutex_);
    if (const T* value = get()) return value;
    auto made = std::forward<Init>(init)();
    if (!made) return std::unexpected(std::move(made.error()));
    value_.emplace(std::move(*made));
    set_.store(true, std::memory_order_release);
    return &*value_;
  }

 private:
  std::atomic<bool> set_{false};
  std::mutex mutex_;
  std::optional<T> value_;
};

}  // namespace lib::sys::gpu
