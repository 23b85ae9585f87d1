#pragma once
// The GTK window of a configured window, with its web view: framework::Window for the rest of
// the application. Geometry goes to the window-state service; events for the page are
// evaluated in the view on the main thread; closing (the window manager's close request or
// the automation session's) records the state, destroys the window and fires the
// window-destroyed event on its label.
//
// Threading: label(), emit(), destroy() and deliver() from any thread; the rest on the main
// thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "framework/config/app_config.h"
#include "framework/core/app.h"
#include "framework/gtk/wkg.webview.h"
#include "framework/services/window_state.h"

namespace framework::gtk {

// The maximized and full-screen state a window opens in: the configured one, then what the
// window-state service restores from a saved record (null: none). A restored record maximizes a
// window that was maximized but never unmaximizes one, and sets full screen either way.
struct OpeningState {
  bool maximized = false;
  bool fullscreen = false;
  friend bool operator==(const OpeningState&, const OpeningState&) = default;
};
OpeningState opening_state(const WindowConfig& config, const services::RestorePlan* restored);

class AppWindow final : public Window, public std::enable_shared_from_this<AppWindow> {
 public:
  // Creates the window, opens it maximized or full screen as configured and restores its saved
  // geometry (or records its first state), shows it and starts loading its page. `on_destroyed`
  // runs on the main thread after the window-destroyed event.
  static Result<std::shared_ptr<AppWindow>> create(const AppHandle& app, WebEngine& engine,
                                                   const WindowConfig& config,
                                                   std::span<const std::uint8_t> icon_png,
                                                   std::function<void()> on_destroyed);
  ~AppWindow() override;

  const std::string& label() const override { return config_.label; }
  void emit(const std::string& name, const Json& payload) override;
  void destroy() override;

  // Evaluates the delivery of `event` to page handler `handler`, on the main thread.
  void deliver(std::uint64_t handler, const Json& event);
  // The close-request path: records the whole state, then destroys the window.
  void request_close();
  // Records the whole state in the window-state service (main thread).
  void record_state();

  AppWindow(WeakAppHandle app, WindowConfig config)
      : app_(std::move(app)), config_(std::move(config)) {}

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) noexcept;
  static void on_destroy(GtkWidget*, gpointer self) noexcept;
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self) noexcept;
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) noexcept;
  static void on_view_close(WebKitWebView*, gpointer self) noexcept;
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) noexcept;
  static gboolean on_geometry_idle(gpointer self) noexcept;

  void restore_or_record();
  void sync_geometry();
  int scale() const;

  WeakAppHandle app_;
  WindowConfig config_;
  std::function<void()> on_destroyed_;
  GtkWidget* window_ = nullptr;    // owned by GTK's list of toplevels until destroyed
  WebKitWebView* view_ = nullptr;  // a child of window_
  std::atomic<bool> destroyed_{false};
  bool restoring_ = false;
  bool closing_ = false;
  guint geometry_idle_ = 0;
  GdkWindowState window_state_ = GdkWindowState(0);
  std::optional<std::pair<int, int>> last_position_;  // physical pixels
  std::optional<std::pair<int, int>> last_size_;
  bool maximize_reported_ = false;
};

}  // namespace framework::gtk
