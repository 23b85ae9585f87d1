#include "framework/gtk/wkg.bridge.h"

#include "framework/gtk/gtk.main_thread.h"
#include "framework/protocols/bridge_message.h"
#include "handles/glib.h"

namespace framework::gtk {
namespace {

struct Binding {
  Dispatcher* dispatcher;
  std::string label;
  std::string secret;
};

// The reply handle and the page's script context, released on the main thread whichever
// thread lets go of them last.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    run_on_main([reply = reply_, context = context_] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Main thread only.
  void answer(const std::string& envelope) const {
    handles::GObjectPtr<JSCValue> value(jsc_value_new_from_json(context_, envelope.c_str()));
    if (value) {
      webkit_script_message_reply_return_value(reply_, value.get());
    } else {
      webkit_script_message_reply_return_error_message(reply_, "the answer could not be read");
    }
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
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
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    handed_over = true;
    if (!message) {
      pending->answer(protocols::reply_envelope(fail(message.error())));
      return TRUE;
    }
    binding.dispatcher->dispatch(
        std::move(message->command), std::move(message->args), binding.label,
        Reply([pending](Result<Json> answer) {
          // Commands answer from the pool; WebKit is only touched on the main thread.
          run_on_main([pending, envelope = protocols::reply_envelope(answer)] {
            pending->answer(envelope);
          });
        }));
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
