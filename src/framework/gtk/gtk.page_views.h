#pragma once
// The page-view registry: the web view of each window label, for two questions asked on the
// main thread: is the page that calls a service command the application's own (the access
// rules grant to local pages only), and which window parents a native dialog. Main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "framework/core/app.h"

namespace framework::gtk {

// Remembers `view` under `label` until the view is finalized. The first call also makes the
// access control (when managed) tell a local page by the view's address: under
// app://localhost, or under `dev_url` when that is set.
void register_page_view(const AppHandle& app, const std::string& label, WebKitWebView* view,
                        const std::string& dev_url);

// The toplevel window holding the view of `label`, or null.
GtkWindow* page_window(const std::string& label);

}  // namespace framework::gtk
