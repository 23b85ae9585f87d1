#include "framework/gtk/wkg.bridge.h"

#include <cstdint>
#include <memory>

#include "framework/gtk/gtk.main_thread.h"
#ifdef VORTHANEX_TEST_COMMANDS
#include "framework/gtk/test_commands.h"
#endif
#include "framework/protocols/bridge_message.h"
#include "handles/glib.h"

namespace framework::gtk {
namespace {

// The document that the view shows, as far as the bridge knows it. Main thread only.
class ShownDocument {
 public:
  // The shown document went away: a new one committed, or the web process ended.
  void replaced() {
    token_.clear();
    ++generation_;
  }
  // A document's start message. The first one after a replacement names the shown document:
  // WebKit reports the commit before the new document's scripts run, and the old document's
  // messages carry its own, older token.
  bool announce(const std::string& token) {
    if (token.empty() || (!token_.empty() && token_ != token)) return false;
    token_ = token;
    return true;
  }
  bool shows(const std::string& token) const { return !token_.empty() && token == token_; }
  std::uint64_t generation() const { return generation_; }

 private:
  std::string token_;
  std::uint64_t generation_ = 0;
};

struct Binding {
  Dispatcher* dispatcher;
  std::string label;
  std::string secret;
  std::shared_ptr<ShownDocument> shown;
};

// The reply handle of one message, released on the main thread whichever thread lets go of it
// last. WebKit's reply holds no script context of ours, and no answer makes a script value:
// the envelope travels as the text of a rejection, which WebKit turns into the page's Error.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, std::shared_ptr<const ShownDocument> shown)
      : reply_(webkit_script_message_reply_ref(reply)),
        shown_(std::move(shown)),
        generation_(shown_->generation()) {}
  ~PendingReply() {
    run_on_main([reply = reply_] { webkit_script_message_reply_unref(reply); });
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Main thread only. A document replaced since the call gets no answer of substance: its
  // callbacks must not run, wherever its promise may still live.
  void answer(const std::string& envelope) const {
    const bool current = shown_->generation() == generation_;
    const std::string& text = current ? envelope : replaced_text();
    webkit_script_message_reply_return_error_message(reply_, text.c_str());
  }

 private:
  static const std::string& replaced_text() {
    static const std::string text = protocols::replaced_envelope();
    return text;
  }

  WebKitScriptMessageReply* reply_;
  std::shared_ptr<const ShownDocument> shown_;
  std::uint64_t generation_;  // of the shown document when the message came
};

std::string message_text(JSCValue* value) {
  handles::GCharPtr json(jsc_value_to_json(value, 0));
  if (!json) {
    // JSON.stringify threw (a cycle, or nesting too deep for the engine); leave no pending
    // exception behind in the page's context.
    jsc_context_clear_exception(jsc_value_get_context(value));
    return {};
  }
  return json.get();
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) noexcept {
  bool handed_over = false;  // once the pending reply exists, it alone answers
  try {
    const auto& binding = *static_cast<const Binding*>(data);
    const std::string text = message_text(value);
    auto message = text.empty() ? Result<protocols::BridgeMessage>(
                                      fail("bridge message refused: it cannot be read as JSON"))
                                : protocols::parse_bridge_message(text, binding.secret);
    auto pending = std::make_shared<PendingReply>(reply, binding.shown);
    handed_over = true;
    if (!message) {
      pending->answer(protocols::reply_envelope(fail(message.error())));
      return TRUE;
    }
    if (message->command == protocols::kDocumentStartCommand) {
      pending->answer(binding.shown->announce(message->document)
                          ? protocols::reply_envelope(Json(nullptr))
                          : protocols::replaced_envelope());
      return TRUE;
    }
    if (!binding.shown->shows(message->document)) {
      pending->answer(protocols::replaced_envelope());
      return TRUE;
    }
    Reply answer([pending](Result<Json> result) {
      // Commands answer from the pool; WebKit is only touched on the main thread.
      run_on_main(
          [pending, envelope = protocols::reply_envelope(result)] { pending->answer(envelope); });
    });
    Invocation invocation{std::move(message->command), std::move(message->args), binding.label,
                          binding.dispatcher->app(), std::move(answer)};
#ifdef VORTHANEX_TEST_COMMANDS
    if (take_test_command(invocation)) return TRUE;
#endif
    binding.dispatcher->dispatch(std::move(invocation));
  } catch (...) {
    if (!handed_over) {
      webkit_script_message_reply_return_error_message(reply, "internal error in the bridge");
    }
  }
  return TRUE;
}

using SharedShown = std::shared_ptr<ShownDocument>;

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer shown) noexcept {
  if (event == WEBKIT_LOAD_COMMITTED) (*static_cast<SharedShown*>(shown))->replaced();
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                               gpointer shown) noexcept {
  (*static_cast<SharedShown*>(shown))->replaced();
}

void release_shown(gpointer shown, GClosure*) {
  std::unique_ptr<SharedShown>(static_cast<SharedShown*>(shown));
}

}  // namespace

void attach_bridge(WebKitWebView* view, Dispatcher& dispatcher, std::string label,
                   std::string secret) {
  auto shown = std::make_shared<ShownDocument>();
  // Each handler keeps the document state for as long as it is connected; pending replies
  // keep it beyond that.
  g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed), new SharedShown(shown),
                        release_shown, GConnectFlags{});
  g_signal_connect_data(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                        new SharedShown(shown), release_shown, GConnectFlags{});
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  auto binding = std::make_unique<Binding>(
      Binding{&dispatcher, std::move(label), std::move(secret), std::move(shown)});
  const std::string signal =
      std::string("script-message-with-reply-received::") + protocols::kBridgeHandlerName;
  g_signal_connect_data(
      manager, signal.c_str(), G_CALLBACK(on_message), binding.release(),
      [](gpointer p, GClosure*) { std::unique_ptr<Binding>(static_cast<Binding*>(p)); },
      GConnectFlags{});
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, protocols::kBridgeHandlerName, nullptr);
}

}  // namespace framework::gtk
