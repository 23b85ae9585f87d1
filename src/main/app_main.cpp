#include "main/app_main.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "framework/config/app_config.h"
#include "framework/core/app.h"
#include "framework/core/dispatcher.h"
#include "framework/core/paths.h"
#include "framework/core/scope.h"
#include "framework/gtk/app_context.h"
#include "framework/gtk/run.h"
#include "framework/services/access_control.h"
#include "framework/services/fs_service.h"
#include "framework/services/shell.h"
#include "framework/services/window_state.h"
#include "lib/commands/command_table.h"
#include "lib/fs/data_dir.h"
#include "main/allocator.h"
#include "main/app_resources.h"

namespace app {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  ::_exit(101);
}

// The application context is assembled on a thread of its own with an 8 MiB stack.
struct ContextJob {
  framework::Result<framework::gtk::AppContext> result = framework::fail("not assembled");
};

void* assemble(void* data) {
  auto& job = *static_cast<ContextJob*>(data);
  auto config = framework::parse_app_config(config_json());
  if (!config) {
    job.result = framework::fail(config.error());
    return nullptr;
  }
  job.result =
      framework::gtk::AppContext{std::move(*config), &embedded_assets(), window_icon_png()};
  return nullptr;
}

framework::gtk::AppContext assemble_context() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, assemble, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) die(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  if (!job.result) {
    die("the generated application context failed during creation: " + job.result.error());
  }
  return std::move(*job.result);
}

}  // namespace

void main() {
  tune_allocator();
  const framework::AppHandle app = framework::AppHandle::create();

  // Services, in the order the application registers them. The log facade has no outputs
  // (records go nowhere) and needs no state; OS information and dialogs are services of the
  // dispatcher.
  app.manage(std::make_shared<framework::PathResolver>());
  app.manage(std::make_shared<framework::FsScope>());
  app.manage(std::make_shared<framework::services::Shell>());
  if (auto file = framework::services::WindowState::default_file()) {
    auto window_state = std::make_shared<framework::services::WindowState>(*file);
    window_state->load();
    app.manage(window_state);
  }

  // The start-up hook: the data folders exist before the first command arrives.
  auto setup = [](const framework::AppHandle& handle) -> framework::Status {
    auto dir = lib::fs::setup_app_data_dir(handle);
    if (!dir) return framework::fail(dir.error());
    return {};
  };

  framework::Dispatcher dispatcher(app);
  dispatcher.set_command_handler(releasing_freed_memory(
      [](framework::Invocation& invocation) { return lib::commands::handle(invocation); }));

  framework::gtk::AppContext context = assemble_context();

  // The access rules: every service command is checked against them before its service runs.
  auto access_rules = framework::services::parse_access_rules(access_json());
  if (!access_rules) {
    die("the generated application context failed during creation: " + access_rules.error());
  }
  framework::services::install_access_control(dispatcher, app, std::move(*access_rules));
  framework::services::register_fs_service(dispatcher);
  const framework::Status ran = framework::gtk::run(std::move(context), app, dispatcher, setup);
  die(ran ? std::string("error while running the application: the event loop ended early")
          : ran.error());
}

}  // namespace app
