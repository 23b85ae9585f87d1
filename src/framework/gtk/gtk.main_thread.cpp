#include "framework/gtk/gtk.main_thread.h"

#include <glib.h>

#include <exception>
#include <memory>

namespace framework::gtk {
namespace {

using Call = std::function<void()>;

// The main loop's entry into our code: nothing may unwind into GLib.
gboolean call(gpointer data) noexcept {
  try {
    (*static_cast<Call*>(data))();
  } catch (const std::exception& e) {
    g_critical("a call on the main thread failed: %s", e.what());
  } catch (...) {
    g_critical("a call on the main thread failed");
  }
  return G_SOURCE_REMOVE;
}

void release(gpointer data) { std::unique_ptr<Call> owned(static_cast<Call*>(data)); }

}  // namespace

void run_on_main(std::function<void()> fn) {
  GMainContext* main_context = g_main_context_default();
  if (g_main_context_is_owner(main_context)) {
    fn();
    return;
  }
  // Not g_main_context_invoke: a thread without a context of its own counts the default one
  // as its own, and whenever the main loop is between two iterations it may acquire it and
  // run the call right there, on the pool thread, inside WebKit's single-threaded heap.
  // An idle source always runs on the thread that iterates the main context.
  auto heap = std::make_unique<Call>(std::move(fn));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, call, heap.release(), release);
  g_source_attach(source, main_context);
  g_source_unref(source);
}

}  // namespace framework::gtk
