#include "framework/gtk/gtk.drop.h"

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "framework/core/utf8.h"
#include "framework/services/access_control.h"
#include "handles/glib.h"

namespace framework::gtk {
namespace {

// GTK 3 sends drag-leave right before drag-drop; the page's leave waits this long so that a
// drop can take it back.
constexpr guint kLeaveDelayMs = 50;

struct DropState {
  WeakAppHandle app;
  std::string label;
  GdkDragContext* drag = nullptr;  // the drag being followed (not owned)
  bool received = false;           // its data has arrived
  bool entered = false;            // the page was told
  bool dropping = false;           // dropped before its data arrived
  std::vector<std::string> paths;
  int x = 0, y = 0;
  guint leave_timer = 0;
};

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

// A drag this layer takes: from outside the application, offering a list of URIs.
bool wanted(GdkDragContext* ctx) {
  if (gtk_drag_get_source_widget(ctx) != nullptr) return false;
  for (GList* t = gdk_drag_context_list_targets(ctx); t != nullptr; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list()) return true;
  }
  return false;
}

void emit(DropState& s, const char* name, Json payload) {
  if (auto app = s.app.upgrade()) app->events().emit_to(s.label, name, payload);
}

Json payload_of(const DropState& s) {
  Json paths = Json::array();
  for (const auto& p : s.paths) paths.push_back(p);
  return Json{{"paths", std::move(paths)}, {"position", {{"x", s.x}, {"y", s.y}}}};
}

void reset(DropState& s) {
  if (s.leave_timer != 0) g_source_remove(s.leave_timer);
  s.leave_timer = 0;
  s.drag = nullptr;
  s.received = s.entered = s.dropping = false;
  s.paths.clear();
}

void finish_drop(DropState& s, GdkDragContext* ctx, guint time) {
  const bool any = !s.paths.empty();
  if (any) {
    if (auto app = s.app.upgrade()) services::widen_for_dropped_paths(*app, s.paths);
    emit(s, kDragDropEvent, payload_of(s));
  }
  gtk_drag_finish(ctx, any, FALSE, time);
  reset(s);
}

void follow(DropState& s, GtkWidget* widget, GdkDragContext* ctx, guint time) {
  if (s.drag == ctx) return;
  reset(s);
  s.drag = ctx;
  gtk_drag_get_data(widget, ctx, uri_list(), time);
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, guint time,
                   gpointer data) noexcept {
  auto& s = *static_cast<DropState*>(data);
  if (!wanted(ctx)) return FALSE;
  if (s.leave_timer != 0) {  // back in before the leave went out
    g_source_remove(s.leave_timer);
    s.leave_timer = 0;
  }
  s.x = x;
  s.y = y;
  follow(s, widget, ctx, time);
  gdk_drag_status(ctx, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, GtkSelectionData* selection,
             guint, guint time, gpointer data) noexcept {
  auto& s = *static_cast<DropState*>(data);
  if (s.drag != ctx) return;  // not ours: WebKit's own
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  s.received = true;
  s.paths.clear();
  if (gchar** uris = gtk_selection_data_get_uris(selection)) {
    for (gchar** u = uris; *u != nullptr; ++u) {
      handles::GCharPtr file(g_filename_from_uri(*u, nullptr, nullptr));
      // Only local files, and only names the page can receive as text.
      if (file && utf8::is_valid(file.get())) s.paths.emplace_back(file.get());
    }
    g_strfreev(uris);
  }
  if (s.dropping) {
    s.x = x;
    s.y = y;
    finish_drop(s, ctx, time);
    return;
  }
  if (!s.entered && !s.paths.empty()) {
    s.entered = true;
    emit(s, kDragEnterEvent, payload_of(s));
  }
}

gboolean send_leave(gpointer data) noexcept {
  auto& s = *static_cast<DropState*>(data);
  s.leave_timer = 0;
  const bool entered = s.entered;
  reset(s);
  if (entered) emit(s, kDragLeaveEvent, nullptr);
  return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget* widget, GdkDragContext* ctx, guint, gpointer data) noexcept {
  auto& s = *static_cast<DropState*>(data);
  if (s.drag != ctx) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  if (s.leave_timer == 0) s.leave_timer = g_timeout_add(kLeaveDelayMs, send_leave, &s);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, guint time,
                 gpointer data) noexcept {
  auto& s = *static_cast<DropState*>(data);
  if (!wanted(ctx)) return FALSE;
  if (s.leave_timer != 0) {  // the leave that GTK sends before every drop
    g_source_remove(s.leave_timer);
    s.leave_timer = 0;
  }
  s.x = x;
  s.y = y;
  if (s.drag == ctx && s.received) {
    finish_drop(s, ctx, time);
    return TRUE;
  }
  // The data has not arrived yet: the drop completes when it does.
  follow(s, widget, ctx, time);
  s.dropping = true;
  return TRUE;
}

void release(gpointer data, GClosure*) {
  auto* s = static_cast<DropState*>(data);
  if (s->leave_timer != 0) g_source_remove(s->leave_timer);
  delete s;
}

}  // namespace

void attach_file_drop(WebKitWebView* view, const AppHandle& app, const std::string& label) {
  auto* state = new DropState;
  state->app = app.downgrade();
  state->label = label;
  // Connected before WebKit's class handlers run, which they pre-empt.
  g_signal_connect_data(view, "drag-motion", G_CALLBACK(on_motion), state, release,
                        GConnectFlags{});
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), state);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
}

}  // namespace framework::gtk
