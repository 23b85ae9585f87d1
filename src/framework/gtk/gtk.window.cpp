/*
 * Builds a GTK toplevel window around a WebKit view from a WindowConfig and keeps the window-state
 * service told of its geometry. The GTK and WebKit signals are connected with the raw AppWindow
 * pointer, so the object has to outlive the widget, which it does through the reference the
 * application holds until on_destroy releases it. Configure and window-state events schedule one
 * idle callback, sync_geometry, which reports moves and resizes in physical pixels (logical size
 * times the scale factor). The close paths set closing_ and record the whole state before the
 * widget is destroyed; on_destroy then runs once, clears the widget pointers, unregisters the
 * window, emits the window-destroyed event and calls on_destroyed. destroy() and deliver() may be
 * called from any thread, so they post to the main thread with a weak pointer and skip a window
 * that is gone by then.
 */
#include "framework/gtk/gtk.window.h"

#include <fmt/format.h>

#include <vector>

#include "framework/gtk/gtk.main_thread.h"
#include "framework/protocols/bridge_message.h"
#include "framework/services/event_service.h"
#include "framework/services/window_state.h"

namespace framework::gtk {
namespace {

// Returns null for empty bytes, for a loader that cannot be made, or for a failed write or close;
// only after a successful close is the decoded image complete.
handles::GObjectPtr<GdkPixbuf> load_icon(std::span<const std::uint8_t> png) {
  if (png.empty()) return nullptr;
  handles::GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return nullptr;
  const bool ok = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) &&
                  gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!ok) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  // The loader owns the pixbuf it hands out and is released on return, so an extra reference is
  // taken for the caller.
  return handles::GObjectPtr<GdkPixbuf>(pixbuf ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr);
}

// Doubled braces are fmt escapes for the literal CSS braces; the alpha byte is scaled to 0..1, so
// a = 128 gives 0.502.
std::string css_color(const Rgba& c) {
  return fmt::format("window {{ background-color: rgba({}, {}, {}, {:.3f}); }}", c.r, c.g, c.b,
                     c.a / 255.0);
}

// Null when the application is gone or has no window-state service; every caller checks for that.
services::WindowState* window_state(const WeakAppHandle& weak) {
  auto app = weak.upgrade();
  return app ? app->try_state<services::WindowState>() : nullptr;
}

}  // namespace

// Worked case: config {maximized: false, fullscreen: true} with a plan {maximize: false,
// fullscreen: false} gives {false, false}, because the restored full-screen flag replaces the
// configured one.
OpeningState opening_state(const WindowConfig& config, const services::RestorePlan* restored) {
  OpeningState state{config.maximized, config.fullscreen};
  if (restored != nullptr) {
    state.maximized = state.maximized || restored->maximize;
    state.fullscreen = restored->fullscreen;
  }
  return state;
}

Result<std::shared_ptr<AppWindow>> AppWindow::create(const AppHandle& app, WebEngine& engine,
                                                     const WindowConfig& config,
                                                     std::span<const std::uint8_t> icon_png,
                                                     std::function<void()> on_destroyed) {
  // Created before any GTK object, so failing later leaves only this object to drop.
  auto self = std::make_shared<AppWindow>(app.downgrade(), config);
  self->on_destroyed_ = std::move(on_destroyed);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window == nullptr) return fail("the window " + config.label + " could not be created");
  self->window_ = window;
  GtkWindow* w = GTK_WINDOW(window);
  gtk_window_set_title(w, config.title.c_str());
  gtk_window_set_default_size(w, static_cast<gint>(config.width), static_cast<gint>(config.height));
  gtk_window_set_resizable(w, config.resizable);
  gtk_window_set_decorated(w, config.decorations);
  // Zero-initialised because only the minimum-size fields are read, as selected by
  // GDK_HINT_MIN_SIZE.
  GdkGeometry hints{};
  hints.min_width = static_cast<gint>(config.min_width);
  hints.min_height = static_cast<gint>(config.min_height);
  gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (auto icon = load_icon(icon_png)) gtk_window_set_icon(w, icon.get());

  // The window's own background, for the moment before the view paints.
  handles::GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
  const std::string rule = css_color(config.background);
  gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  self->view_ = engine.create_view(config);
  // Without a window manager the geometry hints are not enforced; the view's own minimum
  // keeps the content from shrinking below the configured size all the same.
  gtk_widget_set_size_request(GTK_WIDGET(self->view_), hints.min_width, hints.min_height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(self->view_));
  if (engine.automation()) engine.set_automation_view(self->view_);

  // The connections hold no reference; the object is kept alive by the shared pointer handed to
  // add_window until on_destroy.
  AppWindow* raw = self.get();
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), raw);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), raw);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), raw);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), raw);
  g_signal_connect(self->view_, "close", G_CALLBACK(on_view_close), raw);
  g_signal_connect(self->view_, "load-changed", G_CALLBACK(on_load_changed), raw);

  // The sink captures a weak pointer so the event service does not keep the window alive; events
  // for a destroyed window are dropped.
  if (auto* events = app.try_state<services::EventService>()) {
    std::weak_ptr<AppWindow> weak = self;
    events->set_page_sink(config.label, [weak](std::uint64_t handler, const Json& event) {
      if (auto s = weak.lock()) s->deliver(handler, event);
    });
  }
  app.add_window(self);

  // Restored or configured maximize and full-screen state is applied before showing, and the page
  // starts loading only after the window is set up.
  self->restore_or_record();
  if (config.visible) {
    gtk_widget_show_all(window);
    if (config.focus) gtk_window_present(w);
  }
  webkit_web_view_load_uri(self->view_, engine.start_uri(config).c_str());
  return self;
}

// Removes a pending idle so on_geometry_idle never runs with a freed object.
AppWindow::~AppWindow() {
  if (geometry_idle_ != 0) g_source_remove(geometry_idle_);
}

// Never below 1, and 1 before the widget exists or after it is destroyed.
int AppWindow::scale() const {
  return window_ != nullptr ? std::max(1, gtk_widget_get_scale_factor(window_)) : 1;
}

void AppWindow::emit(const std::string& name, const Json& payload) {
  if (auto app = app_.upgrade()) app->events().emit_to(config_.label, name, payload);
}

// The checks run on the main thread because the window may be destroyed between posting and
// running.
void AppWindow::destroy() {
  std::weak_ptr<AppWindow> weak = weak_from_this();
  run_on_main([weak] {
    if (auto self = weak.lock(); self && !self->destroyed_ && self->window_ != nullptr) {
      gtk_widget_destroy(self->window_);
    }
  });
}

void AppWindow::deliver(std::uint64_t handler, const Json& event) {
  std::weak_ptr<AppWindow> weak = weak_from_this();
  // The script is built on the calling thread and moved into the task, so only the weak pointer is
  // shared.
  run_on_main([weak, script = protocols::event_dispatch_script(handler, event)] {
    auto self = weak.lock();
    if (!self || self->destroyed_ || self->view_ == nullptr) return;
    webkit_web_view_evaluate_javascript(self->view_, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  });
}

// Sizes and positions are stored in physical pixels: 800×600 logical at scale 2 is recorded as
// 1600×1200. Minimized and full screen come from the last window-state event, not from a query.
void AppWindow::record_state() {
  auto* state = window_state(app_);
  if (state == nullptr || window_ == nullptr || destroyed_) return;
  GtkWindow* w = GTK_WINDOW(window_);
  const int s = scale();
  gint width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(w, &width, &height);
  gtk_window_get_position(w, &x, &y);
  services::WindowSnapshot now;
  now.width = static_cast<std::uint32_t>(std::max(0, width * s));
  now.height = static_cast<std::uint32_t>(std::max(0, height * s));
  now.x = x * s;
  now.y = y * s;
  now.maximized = gtk_window_is_maximized(w);
  now.minimized = (window_state_ & GDK_WINDOW_STATE_ICONIFIED) != 0;
  now.fullscreen = (window_state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  now.visible = gtk_widget_get_visible(window_);
  now.decorated = gtk_window_get_decorated(w);
  state->record(config_.label, now);
}

void AppWindow::request_close() {
  // closing_ is set first so that sync_geometry stops reporting while the widget is torn down.
  if (closing_ || destroyed_ || window_ == nullptr) return;
  closing_ = true;
  record_state();
  gtk_widget_destroy(window_);
}

void AppWindow::restore_or_record() {
  GtkWindow* w = GTK_WINDOW(window_);
  auto* state = window_state(app_);
  const auto saved = state != nullptr ? state->saved(config_.label) : std::nullopt;
  if (!saved) {
    // Set before the window is shown, so that it maps in that state.
    const OpeningState opening = opening_state(config_, nullptr);
    if (opening.maximized) gtk_window_maximize(w);
    if (opening.fullscreen) gtk_window_fullscreen(w);
    if (state != nullptr) record_state();
    return;
  }
  // Monitor rectangles are converted to physical pixels with each monitor's own scale, the same
  // units the saved record uses.
  const int s = scale();
  std::vector<services::DisplayRect> displays;
  GdkDisplay* display = gtk_widget_get_display(window_);
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    const int ms = std::max(1, gdk_monitor_get_scale_factor(monitor));
    displays.push_back({g.x * ms, g.y * ms, g.width * ms, g.height * ms});
  }
  const services::RestorePlan plan = services::plan_restore(*saved, displays);
  // The flag is passed to the service calls made while the plan is applied.
  restoring_ = true;
  gtk_window_set_decorated(w, plan.decorated);
  // The plan is in physical pixels and GTK takes logical ones: a saved x of 2560 at scale 2 moves
  // the window to 1280.
  if (plan.position) gtk_window_move(w, plan.position->first / s, plan.position->second / s);
  if (plan.width != 0 && plan.height != 0) {
    gtk_window_resize(w, static_cast<gint>(plan.width) / s, static_cast<gint>(plan.height) / s);
  }
  const OpeningState opening = opening_state(config_, &plan);
  if (opening.maximized) gtk_window_maximize(w);
  if (opening.fullscreen) {
    gtk_window_fullscreen(w);
  } else {
    gtk_window_unfullscreen(w);
  }
  restoring_ = false;
  if (plan.position && plan.maximize) {
    // Seen from the service, the window now stands at its pre-maximize position; the move of
    // the maximize then shifts it into prev_x/prev_y again.
    state->moved(config_.label, plan.position->first, plan.position->second, false, false);
  } else if (plan.position) {
    last_position_ = plan.position;  // not a move of the user's
  }
  if (plan.width != 0 && plan.height != 0) {
    // Seeding the size means the first configure at the restored size reports no resize.
    last_size_ = std::pair{static_cast<int>(plan.width), static_cast<int>(plan.height)};
  }
  // A record saved while visible shows a window that is configured hidden.
  if (saved->visible && !config_.visible) gtk_widget_show_all(window_);
}

// Reports only changes against last_position_ and last_size_; nothing is reported while minimized,
// closing or destroyed.
void AppWindow::sync_geometry() {
  auto* state = window_state(app_);
  if (state == nullptr || window_ == nullptr || destroyed_ || closing_) return;
  GtkWindow* w = GTK_WINDOW(window_);
  const bool minimized = (window_state_ & GDK_WINDOW_STATE_ICONIFIED) != 0;
  const bool maximized = gtk_window_is_maximized(w);
  // A minimized window's position and size are not reported, and the last known values stay as
  // they are.
  if (minimized) return;
  const int s = scale();
  gint x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(w, &x, &y);
  gtk_window_get_size(w, &width, &height);
  const std::pair position{x * s, y * s};
  const std::pair size{width * s, height * s};
  if (maximized) {
    // While maximized the window reports transient and maximized positions; one move at
    // the start of it shifts the position from before into prev_x/prev_y, which is what a
    // maximized window is restored from.
    if (!maximize_reported_) {
      state->moved(config_.label, position.first, position.second, false, restoring_);
      maximize_reported_ = true;
    }
    // Clearing the position makes the first position after unmaximizing count as a move, even if
    // it equals the one before.
    last_position_.reset();
    return;
  }
  maximize_reported_ = false;
  if (last_position_ != position) {
    state->moved(config_.label, position.first, position.second, false, restoring_);
    last_position_ = position;
  }
  if (last_size_ != size) {
    state->resized(config_.label, static_cast<std::uint32_t>(std::max(0, size.first)),
                   static_cast<std::uint32_t>(std::max(0, size.second)), false, restoring_, false,
                   gtk_window_get_decorated(w), gtk_window_get_resizable(w));
    last_size_ = size;
  }
}

// The id is cleared first so that the next configure can schedule again; G_SOURCE_REMOVE makes
// each idle run once.
gboolean AppWindow::on_geometry_idle(gpointer self) noexcept {
  auto* window = static_cast<AppWindow*>(self);
  window->geometry_idle_ = 0;
  window->sync_geometry();
  return G_SOURCE_REMOVE;
}

gboolean AppWindow::on_configure(GtkWidget*, GdkEvent*, gpointer self) noexcept {
  // Configure and state changes of one window-manager action arrive together; looking at the
  // window once both are in tells a maximize from a move.
  auto* window = static_cast<AppWindow*>(self);
  // A burst of events schedules a single idle, so sync_geometry sees the settled result.
  if (window->geometry_idle_ == 0) {
    window->geometry_idle_ = g_idle_add(on_geometry_idle, window);
  }
  return FALSE;
}

gboolean AppWindow::on_state(GtkWidget* widget, GdkEventWindowState* event,
                             gpointer self) noexcept {
  // Stored before scheduling so that the idle reads the new minimized and full-screen bits.
  static_cast<AppWindow*>(self)->window_state_ = event->new_window_state;
  return on_configure(widget, nullptr, self);
}

gboolean AppWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) noexcept {
  // The window manager's close request. Returning FALSE lets GTK destroy the window.
  auto* window = static_cast<AppWindow*>(self);
  window->closing_ = true;
  // Recorded here, while window_ is still valid; after destruction there is nothing left to read.
  window->record_state();
  return FALSE;
}

void AppWindow::on_view_close(WebKitWebView*, gpointer self) noexcept {
  // window.close() in the page, or the automation session closing its browsing context.
  static_cast<AppWindow*>(self)->request_close();
}

void AppWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) noexcept {
  // Only a committed load replaces the document; the other load events are ignored.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // A new document: the handler ids of the previous one mean nothing there.
  auto* window = static_cast<AppWindow*>(self);
  if (auto app = window->app_.upgrade()) {
    if (auto* events = app->try_state<services::EventService>()) {
      events->forget_page(window->config_.label);
    }
  }
}

void AppWindow::on_destroy(GtkWidget*, gpointer self) noexcept {
  auto* raw = static_cast<AppWindow*>(self);
  // exchange lets only the first destroy signal run the teardown.
  if (raw->destroyed_.exchange(true)) return;
  auto keep = raw->shared_from_this();  // the application lets go of it below
  if (raw->geometry_idle_ != 0) {
    g_source_remove(raw->geometry_idle_);
    raw->geometry_idle_ = 0;
  }
  // Nulling the pointers makes deferred tasks and record_state find nothing to touch.
  raw->view_ = nullptr;
  raw->window_ = nullptr;
  if (auto app = raw->app_.upgrade()) {
    if (auto* events = app->try_state<services::EventService>()) {
      events->forget_page(raw->config_.label);
    }
    app->remove_window(raw->config_.label);
    // Running video jobs listen for this on their window and kill their FFmpeg child.
    app->events().emit_to(raw->config_.label, kWindowDestroyedEvent, nullptr);
  }
  if (raw->on_destroyed_) raw->on_destroyed_();
}

}  // namespace framework::gtk
