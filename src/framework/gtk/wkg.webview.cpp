#include "framework/gtk/wkg.webview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "framework/core/paths.h"
#include "framework/core/random_id.h"
#include "framework/gtk/gtk.asset.h"
#include "framework/gtk/gtk.drop.h"
#include "framework/gtk/gtk.page_views.h"
#include "framework/gtk/wkg.bridge.h"
#include "framework/gtk/wkg.scheme.h"
#include "framework/protocols/bridge_message.h"

namespace framework::gtk {
namespace {

constexpr std::string_view kSecretAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

#ifdef VORTHANEX_ALLOW_AUTOMATION
// Test builds only: WebKitGTK prints no console, and a listener added after load misses the
// reports of the page's own start, so violations are collected from document start.
constexpr const char* kViolationRecorder = R"JS((function () {
  var seen = [];
  Object.defineProperty(window, "__VORTHANEX_TEST__", { value: { violations: seen } });
  document.addEventListener("securitypolicyviolation", function (e) {
    seen.push({ directive: e.violatedDirective, blocked: e.blockedURI, sample: e.sample,
                source: e.sourceFile, line: e.lineNumber });
  }, true);
})();)JS";
#endif

// Items of WebKit's own menu that may stay: editing and clipboard. Reload, navigation,
// inspection, downloads and new windows go.
bool keep_menu_item(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
      return true;
    default:
      return false;
  }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer) noexcept {
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  bool kept_any = false;
  for (GList* it = items; it != nullptr; it = it->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
    if (webkit_context_menu_item_is_separator(item)) continue;
    if (keep_menu_item(webkit_context_menu_item_get_stock_action(item))) {
      kept_any = true;
    } else {
      webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  if (!kept_any) return TRUE;  // nothing left: no menu at all
  // Separators left at the ends or next to each other.
  GList* rest = g_list_copy(webkit_context_menu_get_items(menu));
  bool last_was_separator = true;
  for (GList* it = rest; it != nullptr; it = it->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
    const bool separator = webkit_context_menu_item_is_separator(item);
    if (separator && (last_was_separator || it->next == nullptr)) {
      webkit_context_menu_remove(menu, item);
    } else {
      last_was_separator = separator;
    }
  }
  g_list_free(rest);
  return FALSE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer self) noexcept {
  const auto& dev_url = *static_cast<const std::string*>(self);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri == nullptr || !protocols::is_app_navigation(uri, dev_url)) {
        // Links, form posts, dropped files, location changes: the page stays where it is.
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);  // the application has one window
      return TRUE;
    default:
      return FALSE;
  }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) noexcept { return nullptr; }

const char* termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "it crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "it exceeded the memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "it was ended on request";
  }
  return "for an unknown reason";
}

// A view whose web process is gone keeps its last frame and takes no input; a new process
// starts with the next load. The back end's jobs run on: the commands of the lost page finish,
// and the bridge drops their answers.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer start_uri) noexcept {
  g_warning("the page's web process ended (%s); loading the start page again",
            termination_text(reason));
  webkit_web_view_load_uri(view, static_cast<const std::string*>(start_uri)->c_str());
}

// Before WebKit's own handler, so that a hot key the framework takes never reaches the page.
gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer config) noexcept {
  auto* view = WEBKIT_WEB_VIEW(widget);
  const auto level =
      hotkey_zoom(*static_cast<const WindowConfig*>(config), event->keyval,
                  static_cast<GdkModifierType>(event->state), webkit_web_view_get_zoom_level(view));
  if (!level) return FALSE;
  webkit_web_view_set_zoom_level(view, *level);
  return TRUE;
}

using UserScriptPtr =
    std::unique_ptr<WebKitUserScript, handles::FreeWith<webkit_user_script_unref>>;

void add_script(WebKitUserContentManager* content, const char* source) {
  UserScriptPtr script(webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                              nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

}  // namespace

ViewSettings view_settings(const WindowConfig& config) {
  return {config.incognito, config.javascript, config.devtools};
}

std::optional<double> hotkey_zoom(const WindowConfig& config, guint keyval,
                                  GdkModifierType modifiers, double current) {
  constexpr double kStep = 0.2, kLeast = 0.2, kMost = 10.0;
  if (!config.zoom_hotkeys) return std::nullopt;
  // Shift is left out: on many layouts plus is Shift with equals. So are the lock keys.
  constexpr guint kChords =
      GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK;
  if ((modifiers & kChords) != GDK_CONTROL_MASK) return std::nullopt;
  double next = 0;
  switch (keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      next = current + kStep;
      break;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      next = current - kStep;
      break;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      return 1.0;
    default:
      return std::nullopt;
  }
  // Whole tenths, so that steps out and back in return to 100 % exactly.
  return std::clamp(std::round(next * 10) / 10, kLeast, kMost);
}

Result<std::unique_ptr<WebEngine>> WebEngine::create(const AppContext& app_context,
                                                     Dispatcher& dispatcher) {
  auto data_dir = paths::app_data_dir();
  if (!data_dir) return fail(data_dir.error());
  auto engine = std::make_unique<WebEngine>(dispatcher, random_id(kSecretAlphabet, 32));
#ifdef VORTHANEX_DEV_SERVER
  engine->dev_url_ = app_context.config.dev_url;
#endif

  // Persistent, so the interface's local storage survives restarts; kept inside the
  // application's own folder.
  const std::string base = (*data_dir / "webview" / "data").string();
  const std::string cache = (*data_dir / "webview" / "cache").string();
  engine->data_manager_.reset(webkit_website_data_manager_new(
      "base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  engine->context_.reset(
      webkit_web_context_new_with_website_data_manager(engine->data_manager_.get()));

  // Local files: the asset scheme, and the loopback server whose port the policy names.
  const auto media = install_asset_protocol(dispatcher.app(), engine->context_.get());
  protocols::ContentPolicy policy = protocols::ContentPolicy::from_lists(app_context.config.csp)
                                        .resolve(media ? std::optional(media->port) : std::nullopt);
  engine->protocol_ = std::make_shared<const protocols::AppProtocol>(*app_context.assets, policy);
  register_scheme(engine->context_.get(), "app",
                  [protocol = engine->protocol_](const protocols::SchemeRequest& r) {
                    return protocol->handle(r);
                  });

#ifdef VORTHANEX_ALLOW_AUTOMATION
  // WebKitWebDriver starts the executable with the inspector server address set.
  if (std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr) {
    engine->automation_ = true;
    webkit_web_context_set_automation_allowed(engine->context_.get(), TRUE);
    g_signal_connect(engine->context_.get(), "automation-started",
                     G_CALLBACK(on_automation_started), engine.get());
  }
#endif
  return engine;
}

WebEngine::~WebEngine() = default;

void WebEngine::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer self) noexcept {
  auto* engine = static_cast<WebEngine*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Vorthanex");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_for_automation), engine);
}

WebKitWebView* WebEngine::on_create_for_automation(WebKitAutomationSession*,
                                                   gpointer self) noexcept {
  // The driver's browsing context is the application's own window.
  return static_cast<WebEngine*>(self)->automation_view_;
}

WebKitWebView* WebEngine::create_view(const WindowConfig& config) {
  handles::GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  add_script(content.get(),
             protocols::bridge_script(secret_, media_origin(dispatcher_.app())).c_str());
#ifdef VORTHANEX_ALLOW_AUTOMATION
  add_script(content.get(), kViolationRecorder);
#endif

  const ViewSettings chosen = view_settings(config);
  handles::GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), chosen.developer_extras);
  webkit_settings_set_enable_javascript(settings.get(), chosen.javascript);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  // A document restored from the page cache would come back with its pending calls and the
  // token of a document the bridge has let go of; one loaded afresh starts a new document.
  webkit_settings_set_enable_page_cache(settings.get(), FALSE);

  // An ephemeral view of a persistent context gets a website-data store of its own in memory.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager", content.get(),
      "settings", settings.get(), "is-ephemeral", chosen.ephemeral ? TRUE : FALSE,
      "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  const GdkRGBA background{config.background.r / 255.0, config.background.g / 255.0,
                           config.background.b / 255.0, config.background.a / 255.0};
  webkit_web_view_set_background_color(view, &background);
  attach_bridge(view, dispatcher_, config.label, secret_);
  g_signal_connect_data(
      view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
      new std::string(start_uri(config)),
      [](gpointer uri, GClosure*) { delete static_cast<std::string*>(uri); }, GConnectFlags{});
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &dev_url_);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect_data(
      view, "key-press-event", G_CALLBACK(on_key_press), new WindowConfig(config),
      [](gpointer data, GClosure*) { delete static_cast<WindowConfig*>(data); }, GConnectFlags{});
  register_page_view(dispatcher_.app(), config.label, view, dev_url_);
  if (config.drag_drop) attach_file_drop(view, dispatcher_.app(), config.label);
  return view;
}

std::string WebEngine::start_uri(const WindowConfig& config) const {
  if (!dev_url_.empty()) return dev_url_;
  return std::string(protocols::kAppOrigin) + "/" + config.url;
}

}  // namespace framework::gtk
