#pragma once
// The web engine of the application: one WebKit context with persistent website data under
// the application's data folder, the app:// scheme, and the views of its windows (settings,
// bridge, injected scripts, navigation and context-menu rules, the framework's zoom hot keys).
// Main thread only.
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/config/app_config.h"
#include "framework/core/dispatcher.h"
#include "framework/gtk/app_context.h"
#include "framework/protocols/app_protocol.h"
#include "handles/glib.h"

namespace framework::gtk {

// What a window's configuration decides of its view's settings.
struct ViewSettings {
  bool ephemeral = false;  // incognito: the view keeps its website data in memory only
  bool javascript = true;
  bool developer_extras = false;
  friend bool operator==(const ViewSettings&, const ViewSettings&) = default;
};
ViewSettings view_settings(const WindowConfig& config);

// The framework's zoom hot keys, when the window has them: the zoom level that a key press on
// its view asks for, from `current`. Ctrl with plus or equals zooms in, with minus out, 20 % a
// step between 20 % and 1000 %; Ctrl with 0 goes back to 100 %; either keyboard part, whatever
// Shift and the lock keys. Nullopt for any other key, or when the window has the hot keys off:
// the page then gets the key as it is.
std::optional<double> hotkey_zoom(const WindowConfig& config, guint keyval,
                                  GdkModifierType modifiers, double current);

class WebEngine {
 public:
  static Result<std::unique_ptr<WebEngine>> create(const AppContext& context,
                                                   Dispatcher& dispatcher);
  WebEngine(Dispatcher& dispatcher, std::string secret)
      : dispatcher_(dispatcher), secret_(std::move(secret)) {}
  ~WebEngine();
  WebEngine(const WebEngine&) = delete;
  WebEngine& operator=(const WebEngine&) = delete;

  // A new view for the window `config`, not yet loading. The caller owns the floating
  // reference (adding it to a container takes it).
  WebKitWebView* create_view(const WindowConfig& config);
  // The address the window starts at: app://localhost/<url>, or the development server.
  std::string start_uri(const WindowConfig& config) const;

  // Test builds driven by WebKitWebDriver: the view the automation session takes over, and
  // what to do when the session closes it.
  bool automation() const { return automation_; }
  void set_automation_view(WebKitWebView* view) { automation_view_ = view; }

  WebKitWebContext* context() const { return context_.get(); }

 private:
  static WebKitWebView* on_create_for_automation(WebKitAutomationSession*, gpointer self) noexcept;
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self) noexcept;

  Dispatcher& dispatcher_;
  std::string secret_;
  handles::GObjectPtr<WebKitWebsiteDataManager> data_manager_;
  handles::GObjectPtr<WebKitWebContext> context_;
  std::shared_ptr<const protocols::AppProtocol> protocol_;
  std::string dev_url_;
  bool automation_ = false;
  WebKitWebView* automation_view_ = nullptr;  // owned by its window
};

}  // namespace framework::gtk
