#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "framework/gtk/gtk.dialog.h"
#include "framework/gtk/gtk.window.h"
#include "framework/gtk/run.h"
#include "framework/gtk/wkg.webview.h"
#include "framework/services/event_service.h"
#include "framework/services/window_state.h"

namespace framework::gtk {
namespace {

struct Running {
  AppContext context;
  AppHandle app;
  Dispatcher& dispatcher;
  SetupHook setup;
  std::unique_ptr<WebEngine> engine;
  std::vector<std::shared_ptr<AppWindow>> windows;
  std::size_t open = 0;
  Status outcome;
};

// The first turn of the main loop: windows, then the hook.
gboolean start(gpointer data) noexcept {
  auto& r = *static_cast<Running*>(data);
  try {
    auto engine = WebEngine::create(r.context, r.dispatcher);
    if (!engine) {
      r.outcome = fail("Failed to setup app: " + engine.error());
      gtk_main_quit();
      return G_SOURCE_REMOVE;
    }
    r.engine = std::move(*engine);
    for (const WindowConfig& config : r.context.config.windows) {
      if (!config.create) continue;
      auto window = AppWindow::create(r.app, *r.engine, config, r.context.window_icon_png, [&r] {
        // On Linux there is no application menu to outlive the window: closing the last
        // window ends the application.
        if (--r.open == 0) gtk_main_quit();
      });
      if (!window) {
        r.outcome = fail("Failed to setup app: " + window.error());
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      }
      r.windows.push_back(*window);
      ++r.open;
    }
    if (r.setup) {
      if (auto hooked = r.setup(r.app); !hooked) {
        r.outcome =
            fail("Failed to setup app: error encountered during setup hook: " + hooked.error());
        gtk_main_quit();
      }
    }
  } catch (const std::exception& e) {
    r.outcome = fail(std::string("Failed to setup app: ") + e.what());
    gtk_main_quit();
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

Status run(AppContext context, const AppHandle& app, Dispatcher& dispatcher, SetupHook setup) {
  // gtk_init() would exit(1) on its own without a display.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return fail(std::string("error while running the application: cannot open display ") +
                (display != nullptr ? display : "(DISPLAY is not set)"));
  }
  services::EventService::install(app, dispatcher);
  install_dialogs(dispatcher);
  auto running = std::make_unique<Running>(
      Running{std::move(context), app, dispatcher, std::move(setup), nullptr, {}, 0, {}});
  g_idle_add_full(G_PRIORITY_HIGH, start, running.get(), nullptr);
  gtk_main();
  if (!running->outcome) return running->outcome;

  // The end of the event loop. Windows that still exist are recorded, then the file is
  // written; a failure to write is not reported.
  if (auto* state = app.try_state<services::WindowState>()) {
    for (const auto& w : running->windows) w->record_state();
    (void)state->save();
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // Tasks on the pool may still block on FFmpeg or files; they are abandoned with the
  // process rather than joined.
  ::_exit(0);
}

}  // namespace framework::gtk
