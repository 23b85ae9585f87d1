/*
 * Holds both sides of the command bridge's wire format. parse_bridge_message checks a page's
 * posted JSON for size, depth, validity, the window secret, a command name and a document token,
 * in that order. reply_envelope and replaced_envelope produce the texts that the injected script's
 * envelope and answer functions read back from a rejection. bridge_script fills the page-side
 * script's placeholders with JSON literals. event_dispatch_script calls that script's dispatch for
 * a registered callback id.
 */
#include "framework/protocols/bridge_message.h"

#include <fmt/format.h>

#include "framework/core/same_secret.h"

namespace framework::protocols {
namespace {

// Thrown from the parser callback to abort parsing at the first container that is too deep; it is
// caught in parse_bridge_message and turned into a refusal.
struct TooDeep {};

// Compact output (indent -1) with non-ASCII kept as is; invalid UTF-8 is replaced rather than
// thrown.
std::string dump(const Json& j) {
  // Invalid UTF-8 (a file name, say) must not make the answer itself fail.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Runs once per document; the early return on an existing global keeps a second injection from
// replacing the frozen object. The @…@ markers are swapped for JSON literals by bridge_script.
// Each call resolves through rejection: invoke turns a fulfilled post into "malformed reply", and
// answer either unwraps an ok envelope, throws its error text, or returns a promise that never
// settles for a replaced document. The first post announces the document token.
constexpr std::string_view kScript = R"JS((function () {
  "use strict";
  if (window.__VORTHANEX_IPC__ || !window.webkit || !window.webkit.messageHandlers) return;
  var handler = window.webkit.messageHandlers[@HANDLER@];
  if (!handler) return;
  // Taken now, before any script of the page runs, so the page cannot intercept the secret.
  var post = handler.postMessage.bind(handler);
  var clone = typeof window.structuredClone === "function" ? window.structuredClone : null;
  var parse = JSON.parse;
  var secret = @SECRET@;
  var media = @MEDIA@;
  // This document's name in every message: once the view shows another document, the native
  // side answers none of this one's calls and takes none of its new ones.
  var documentToken = (function () {
    var bytes = new Uint8Array(16);
    window.crypto.getRandomValues(bytes);
    return Array.prototype.map.call(bytes, function (b) {
      return (b + 256).toString(16).slice(1);
    }).join("");
  })();
  var callbacks = new Map();
  var nextCallback = 1;
  var mediaExtension = /\.(mp4|mov|mkv|webm|avi)$/i;

  function text(error) {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  }

  // Every answer of the native side arrives as a rejection whose message is the envelope; one
  // of WebKit's own does not read as an envelope and stays an error.
  function envelope(error) {
    var message = error && typeof error.message === "string" ? error.message : "";
    if (message.charAt(0) !== "{") return null;
    var reply;
    try {
      reply = parse(message);
    } catch (ignored) {
      return null;
    }
    if (!reply || typeof reply !== "object") return null;
    return typeof reply.ok === "boolean" || reply.replaced === true ? reply : null;
  }

  function answer(reply) {
    var found = envelope(reply);
    if (found === null) throw text(reply);
    if (found.replaced === true) return new Promise(function () {});
    if (found.ok === true) return found.value === undefined ? null : found.value;
    throw typeof found.error === "string" ? found.error : "malformed reply";
  }

  function invoke(cmd, args) {
    var body = { secret: secret, document: documentToken, cmd: cmd,
                 args: args === undefined ? {} : args };
    var message;
    try {
      // WebKit drops a message it cannot serialise (a function, a DOM node) without ever
      // settling its promise; find out first.
      if (clone) clone(body);
    } catch (error) {
      return Promise.reject("bridge message refused: " + text(error));
    }
    try {
      message = post(body);
    } catch (error) {
      return Promise.reject(text(error));
    }
    return message.then(function () {
      throw "malformed reply";
    }, answer);
  }

  function convertFileSrc(path) {
    var encoded = encodeURIComponent(path);
    if (media && mediaExtension.test(path)) {
      return "http://127.0.0.1:" + media.port + "/" + media.token + "/" + encoded;
    }
    return "asset://localhost/" + encoded;
  }

  function transformCallback(fn) {
    var id = nextCallback++;
    callbacks.set(id, fn);
    return id;
  }

  function dispatch(id, event) {
    var fn = callbacks.get(id);
    if (!fn) return;
    try {
      fn(event);
    } catch (error) {
      console.error(error);
    }
  }

  try {
    post({ secret: secret, document: documentToken, cmd: @DOCUMENT_START@, args: {} })
      .catch(function () {});
  } catch (ignored) {
    // No bridge for this document then: its calls are refused as a replaced document's.
  }

  Object.defineProperty(window, "__VORTHANEX_IPC__", {
    value: Object.freeze({
      invoke: invoke,
      convertFileSrc: convertFileSrc,
      transformCallback: transformCallback,
      dispatch: dispatch
    }),
    enumerable: false,
    configurable: false,
    writable: false
  });
})();
)JS";

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that itself contains the marker
  // is not scanned again and the loop ends.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

}  // namespace

Result<BridgeMessage> parse_bridge_message(std::string_view json_text, std::string_view secret) {
  // The size is checked on the raw text before any parsing, so an oversized message costs no parse
  // at all.
  if (json_text.size() > kMaxMessageBytes) {
    return fail(fmt::format("bridge message refused: it is {} bytes long, the limit is {}",
                            json_text.size(), kMaxMessageBytes));
  }
  Json doc;
  try {
    // The final false turns off exceptions, so a syntax error yields a discarded value that is
    // checked below; the callback's TooDeep is the only exception expected here.
    doc = Json::parse(
        json_text,
        [](int depth, Json::parse_event_t event, Json&) {
          // `depth` counts the containers already open, so the top object starts at 0.
          const bool opens = event == Json::parse_event_t::object_start ||
                             event == Json::parse_event_t::array_start;
          // With the top object opening at depth 0, 64 nested containers are accepted (the
          // innermost opens at 63), and the 65th, opening at depth 64, is refused.
          if (opens && depth >= kMaxMessageDepth) throw TooDeep{};
          return true;
        },
        false);
  } catch (const TooDeep&) {
    return fail(
        fmt::format("bridge message refused: it nests deeper than {} levels", kMaxMessageDepth));
  }
  if (doc.is_discarded()) return fail("bridge message refused: it is not valid JSON");
  // The secret is checked before any other field, so a message without the right secret gets this
  // one refusal whatever else it holds.
  const auto s = doc.is_object() ? doc.find("secret") : doc.end();
  if (!doc.is_object() || s == doc.end() || !s->is_string() ||
      !same_secret(s->get_ref<const std::string&>(), secret)) {
    return fail("bridge message refused: it does not carry this window's bridge secret");
  }
  const auto cmd = doc.find("cmd");
  if (cmd == doc.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return fail("bridge message refused: \"cmd\" must be a command name");
  }
  const auto document = doc.find("document");
  if (document != doc.end() && !document->is_string()) {
    return fail("bridge message refused: \"document\" must be a document token");
  }
  // A missing `document` becomes the empty string, and `args` starts as an empty object, so an
  // absent or null `args` reaches the handler as {}.
  BridgeMessage out{cmd->get<std::string>(), Json::object(),
                    document != doc.end() ? document->get<std::string>() : std::string()};
  if (auto args = doc.find("args"); args != doc.end() && !args->is_null()) {
    out.args = std::move(*args);
  }
  return out;
}

std::string reply_envelope(const Result<Json>& answer) {
  // For example, an answer of 5 gives {"ok":true,"value":5}, while a failure with "no such file"
  // gives {"ok":false,"error":"no such file"}.
  if (answer) return dump(Json{{"ok", true}, {"value", *answer}});
  return dump(Json{{"ok", false}, {"error", answer.error()}});
}

std::string replaced_envelope() { return R"({"replaced":true})"; }

// The leading existence check makes the script a no-op in a document where the bridge was never
// installed.
std::string event_dispatch_script(std::uint64_t handler, const Json& event) {
  // JSON text is a JavaScript expression (U+2028/2029 included, since ES2019).
  return fmt::format("window.__VORTHANEX_IPC__&&window.__VORTHANEX_IPC__.dispatch({},{});", handler,
                     dump(event));
}

std::string bridge_script(std::string_view secret, const std::optional<MediaOrigin>& media) {
  std::string script(kScript);
  replace_all(script, "@HANDLER@", dump(Json(kBridgeHandlerName)));
  replace_all(script, "@SECRET@", dump(Json(std::string(secret))));
  replace_all(script, "@DOCUMENT_START@", dump(Json(kDocumentStartCommand)));
  replace_all(script, "@MEDIA@",
              media ? dump(Json{{"port", media->port}, {"token", media->token}}) : "null");
  return script;
}

}  // namespace framework::protocols
