#pragma once
// The IPC protocol of the command bridge, without the web view: the page-side script that the
// framework injects, how a page's message is read, the reply envelope, and the script that
// delivers an event to a page handler.
//
// A message is {secret, document, cmd, args}. It is refused, with a text that says why, when it
// is larger than kMaxMessageBytes, is not JSON, nests deeper than kMaxMessageDepth, or does not
// carry the window's secret (a sub-frame posting to the handler directly has none). `document`
// is the token that the injected script makes for its document; the bridge answers only the
// document that the view shows.
//
// Replies travel as {"ok": true, "value": …} or {"ok": false, "error": "…"}, so the injected
// script can reject with the plain message text rather than an Error. The bridge hands every
// envelope to WebKit as the text of a rejection: no script value is made on our side, and the
// injected script reads the envelope back from the rejection's message. {"replaced": true}
// answers a call of a document that the view no longer shows; the injected script leaves that
// call unsettled. Pure functions; any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/result.h"

namespace framework::protocols {

inline constexpr std::size_t kMaxMessageBytes = 1 << 20;  // 1 MiB of JSON text
inline constexpr int kMaxMessageDepth = 64;               // nested arrays and objects

// The name of the script message handler the injected script posts to.
inline constexpr const char* kBridgeHandlerName = "__vorthanexIpc";

// The message that the injected script posts first, before any script of the page runs: it
// announces the document's token. It reaches no command table.
inline constexpr const char* kDocumentStartCommand = "__vorthanex_document_start";

struct BridgeMessage {
  std::string command;
  Json args;             // as sent; an absent or null `args` is {}
  std::string document;  // the sending document's token; empty when absent
};

Result<BridgeMessage> parse_bridge_message(std::string_view json_text, std::string_view secret);

// The envelope text for a command's answer.
std::string reply_envelope(const Result<Json>& answer);

// The envelope text for a call of a document that has been replaced.
std::string replaced_envelope();

// `window.__VORTHANEX_IPC__.dispatch(handler, event)` as script text.
std::string event_dispatch_script(std::uint64_t handler, const Json& event);

// Where convertFileSrc sends media files: the asset protocol's loopback HTTP server.
struct MediaOrigin {
  std::uint16_t port;
  std::string token;
};

// The page-side bridge, `window.__VORTHANEX_IPC__`, with the secret in its closure. Without a
// media origin every path gets the asset:// form.
std::string bridge_script(std::string_view secret, const std::optional<MediaOrigin>& media);

}  // namespace framework::protocols
