#pragma once
// Every call into GTK or WebKit must happen on the main thread (the one running the GLib main
// loop). Calls from the pool go through here. No GTK headers: the core's callers may use it.
#include <functional>

namespace framework::gtk {

// Runs `fn` on the main thread: at once when called there, else from the main loop soon.
// `fn` must not throw.
void run_on_main(std::function<void()> fn);

}  // namespace framework::gtk
