#pragma once
// A window without a display: what its page would receive is recorded. Used by every
// back-end test in place of the GTK window.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/core/app.h"

namespace framework {

class HeadlessWindow : public Window, public std::enable_shared_from_this<HeadlessWindow> {
 public:
  struct Received {
    std::string name;
    Json payload;
  };

  // Creates the window and adds it to the application.
  static std::shared_ptr<HeadlessWindow> create(const AppHandle& app, std::string label);
  ~HeadlessWindow() override;

  const std::string& label() const override { return label_; }
  void emit(const std::string& name, const Json& payload) override;
  void destroy() override;

  std::vector<Received> received() const;
  std::vector<Received> received(const std::string& name) const;
  // Waits until at least `count` events of `name` have been received.
  bool wait_for(const std::string& name, std::size_t count,
                std::chrono::milliseconds timeout) const;

 private:
  HeadlessWindow(WeakAppHandle app, std::string label)
      : app_(std::move(app)), label_(std::move(label)) {}
  void record(const std::string& name, const Json& payload);

  WeakAppHandle app_;
  std::string label_;
  EventId observer_ = 0;
  bool destroyed_ = false;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Received> received_;
};

}  // namespace framework
