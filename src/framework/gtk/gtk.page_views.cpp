#include "framework/gtk/gtk.page_views.h"

#include <map>
#include <memory>

#include "framework/protocols/app_protocol.h"
#include "framework/services/access_control.h"
#include "handles/free_with.h"

namespace framework::gtk {
namespace {

void clear_and_delete(GWeakRef* ref) {
  g_weak_ref_clear(ref);
  delete ref;
}
using WeakRefPtr = std::unique_ptr<GWeakRef, handles::FreeWith<clear_and_delete>>;

// Main thread only.
std::map<std::string, WeakRefPtr>& views() {
  static std::map<std::string, WeakRefPtr> by_label;
  return by_label;
}

WebKitWebView* lookup(const std::string& label) {
  auto it = views().find(label);
  if (it == views().end()) return nullptr;
  // The registry does not own the view; the strong reference only lives for this look-up.
  gpointer strong = g_weak_ref_get(it->second.get());
  if (strong == nullptr) return nullptr;
  g_object_unref(strong);
  return WEBKIT_WEB_VIEW(strong);
}

}  // namespace

void register_page_view(const AppHandle& app, const std::string& label, WebKitWebView* view,
                        const std::string& dev_url) {
  auto ref = WeakRefPtr(new GWeakRef);
  g_weak_ref_init(ref.get(), view);
  const bool first = views().empty();
  views()[label] = std::move(ref);
  if (!first) return;
  auto* access = app.try_state<services::AccessControl>();
  if (access == nullptr) return;
  access->set_caller_resolver([dev_url](const Invocation& inv) {
    services::Caller caller{inv.window_label, inv.window_label, false, {}};
    // Calls reach the dispatcher from the bridge, on the main thread, while the page that
    // made them is still the view's current page.
    if (WebKitWebView* v = lookup(inv.window_label)) {
      if (const char* uri = webkit_web_view_get_uri(v)) caller.url = uri;
    }
    caller.local = protocols::is_app_page(caller.url, dev_url);
    return caller;
  });
}

GtkWindow* page_window(const std::string& label) {
  WebKitWebView* view = lookup(label);
  if (view == nullptr) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
}

}  // namespace framework::gtk
