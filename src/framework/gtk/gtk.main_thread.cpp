#include "framework/gtk/gtk.main_thread.h"

#include <glib.h>

#include <memory>

namespace framework::gtk {
namespace {

using Call = std::function<void()>;

gboolean call(gpointer data) {
  (*static_cast<Call*>(data))();
  return G_SOURCE_REMOVE;
}

void release(gpointer data) { std::unique_ptr<Call> owned(static_cast<Call*>(data)); }

}  // namespace

void run_on_main(std::function<void()> fn) {
  // Ownership passes to GLib, which calls `release` once the call is done (or dropped).
  auto heap = std::make_unique<Call>(std::move(fn));
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, call, heap.release(), release);
}

}  // namespace framework::gtk
