#pragma once
// A whole application without a display, for back-end tests: a temporary home (HOME and the
// XDG folders point into it), the services registered as at start-up, the headless window
// "main", and the dispatcher with the real command table. Calls go in as JSON, exactly as the
// page sends them.
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "framework/core/app.h"
#include "framework/core/dispatcher.h"
#include "framework/core/headless_window.h"
#include "temp_dir.h"

namespace framework::testing {

class TestApp {
 public:
  // `home_prefix` starts the name of the temporary home folder (and so of the data folders).
  explicit TestApp(const std::string& home_prefix = "vorthanex-test");
  ~TestApp();

  const AppHandle& app() const { return app_; }
  HeadlessWindow& main_window() const { return *window_; }
  std::shared_ptr<HeadlessWindow> main_window_ptr() const { return window_; }
  Dispatcher& dispatcher() { return *dispatcher_; }
  const std::filesystem::path& home() const { return home_; }
  // $XDG_DATA_HOME/com.vorthanex.app and its assets folder.
  std::filesystem::path app_data_dir() const;
  std::filesystem::path assets_dir() const;

  // Dispatches on the calling thread and waits for the answer.
  Result<Json> invoke(const std::string& command, Json args = Json::object(),
                      std::chrono::milliseconds timeout = std::chrono::seconds(120));
  std::future<Result<Json>> invoke_async(const std::string& command, Json args = Json::object());

  // An event emitted by the page to window `label`: delivered on the pool, as the event
  // service does.
  void emit_from_page(const std::string& label, const std::string& name, Json payload);

 private:
  std::filesystem::path home_;
  AppHandle app_;
  std::shared_ptr<HeadlessWindow> window_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

// A fresh empty folder under the system temp folder, removed by the caller.
using test_support::make_temp_dir;

}  // namespace framework::testing
