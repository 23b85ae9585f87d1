/*
 * Builds the headless application for one test. The constructor points HOME and the XDG folders at
 * a fresh temporary home, then registers the services, creates the window "main" and sets up the
 * dispatcher. The destructor removes that home. invoke_async turns the dispatcher's reply callback
 * into a future, and invoke waits on that future with a timeout.
 */
#include "support/test_app.h"

#include <cstdlib>

#include "framework/core/paths.h"
#include "framework/core/scope.h"
#include "framework/services/shell.h"
#include "lib/commands/command_table.h"

namespace framework::testing {

TestApp::TestApp(const std::string& home_prefix)
    : home_(make_temp_dir(home_prefix)), app_(AppHandle::create()) {
  // The folders are made and the environment is set before any service is created below.
  std::filesystem::create_directories(home_ / ".local/share");
  std::filesystem::create_directories(home_ / ".config");
  ::setenv("HOME", home_.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);

  app_.manage(std::make_shared<services::Shell>());
  app_.manage(std::make_shared<PathResolver>());
  app_.manage(std::make_shared<FsScope>());
  window_ = HeadlessWindow::create(app_, "main");
  dispatcher_ = std::make_unique<Dispatcher>(app_);
  dispatcher_->set_command_handler([](Invocation& inv) { return lib::commands::handle(inv); });
}

TestApp::~TestApp() {
  std::error_code ec;
  std::filesystem::remove_all(home_, ec);
}

std::filesystem::path TestApp::app_data_dir() const {
  return home_ / ".local/share" / kAppIdentifier;
}
std::filesystem::path TestApp::assets_dir() const { return app_data_dir() / "assets"; }

std::future<Result<Json>> TestApp::invoke_async(const std::string& command, Json args) {
  // The promise is shared with the reply callback, so it stays alive for as long as the dispatcher
  // holds that callback, whichever thread answers.
  auto promise = std::make_shared<std::promise<Result<Json>>>();
  auto future = promise->get_future();
  dispatcher_->dispatch(command, std::move(args), "main",
                        Reply([promise](Result<Json> r) { promise->set_value(std::move(r)); }));
  return future;
}

Result<Json> TestApp::invoke(const std::string& command, Json args,
                             std::chrono::milliseconds timeout) {
  auto future = invoke_async(command, std::move(args));
  // On a timeout the future is dropped; a reply that arrives later still sets the shared promise.
  if (future.wait_for(timeout) != std::future_status::ready)
    return fail("test timed out waiting for " + command);
  return future.get();
}

void TestApp::emit_from_page(const std::string& label, const std::string& name, Json payload) {
  // The task captures its own copy of the handle and the moved payload, so it does not depend on
  // this TestApp.
  app_.runtime().spawn([app = app_, label, name, payload = std::move(payload)] {
    app.events().emit_to(label, name, payload);
  });
}

}  // namespace framework::testing
