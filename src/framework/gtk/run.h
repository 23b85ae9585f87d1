#pragma once
// Running the application on GTK: the public face of this folder, free of GTK headers.
//
// run() initialises GTK (a missing display is a failure, not GTK's own exit), installs the
// event service, and once the main loop runs creates every window marked for creation, then
// calls the start-up hook; only after that are the pages' calls delivered. It returns only
// with a failure text, which the caller writes before exiting with status 101. When the last
// window is gone the window state is written and the process ends with status 0 at once:
// tasks still running on the pool are abandoned, nothing joins them.
//
// REQUIRES: called on the process's main thread, once.
#include <functional>

#include "framework/core/app.h"
#include "framework/core/dispatcher.h"
#include "framework/gtk/app_context.h"

namespace framework::gtk {

using SetupHook = std::function<Status(const AppHandle&)>;

Status run(AppContext context, const AppHandle& app, Dispatcher& dispatcher, SetupHook setup);

}  // namespace framework::gtk
