#include "framework/gtk/wkg.bridge.h"

#include "framework/gtk/gtk.main_thread.h"
#ifdef VORTHANEX_TEST_COMMANDS
#include "framework/gtk/test_commands.h"
#endif
#include "framework/protocols/bridge_message.h"
#include "handles/glib.h"

namespace framework::gtk {
namespace {

struct Binding {
  Dispatcher* dispatcher;
  std::string label;
  std::string secret;
};

// The script context in which every reply's value is made. The message's own context is no
// place for it: WebKit makes each message's value in a context that it shares between
// messages and releases about ten seconds after its last use. A reference held past the
// signal outlives WebKit's, and dropping it later tears that context's engine down inside our
// callback, where the engine faults. WebKit takes a reply's value from any context; this one is
// the application's for the whole run, never released, and used on the main thread only. It is
// made at the first reply, not earlier: a context made before WebKit's first object keeps the
// page from ever loading.
JSCContext* reply_context() {
  static JSCContext* const context = jsc_context_new();
  return context;
}

// The reply handle, released on the main thread whichever thread lets go of it last. It holds
// nothing of the message's script context.
class PendingReply {
 public:
  explicit PendingReply(WebKitScriptMessageReply* reply)
      : reply_(webkit_script_message_reply_ref(reply)) {}
  ~PendingReply() {
    run_on_main([reply = reply_] { webkit_script_message_reply_unref(reply); });
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Main thread only.
  void answer(const std::string& envelope) const {
    handles::GObjectPtr<JSCValue> value(jsc_value_new_from_json(reply_context(), envelope.c_str()));
    if (value) {
      webkit_script_message_reply_return_value(reply_, value.get());
    } else {
      jsc_context_clear_exception(reply_context());
      webkit_script_message_reply_return_error_message(reply_, "the answer could not be read");
    }
  }

 private:
  WebKitScriptMessageReply* reply_;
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
    auto pending = std::make_shared<PendingReply>(reply);
    handed_over = true;
    if (!message) {
      pending->answer(protocols::reply_envelope(fail(message.error())));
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

}  // namespace

void attach_bridge(WebKitUserContentManager* manager, Dispatcher& dispatcher, std::string label,
                   std::string secret) {
  auto binding =
      std::make_unique<Binding>(Binding{&dispatcher, std::move(label), std::move(secret)});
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
