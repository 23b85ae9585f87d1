#pragma once
// The command bridge in a web view: the page's script messages enter the Dispatcher here, and
// replies go back on the main thread. One noexcept entry from WebKit into our code; nothing
// throws into GTK.
//
// Every answer is a rejection whose text is the reply envelope: the bridge makes no script
// value, so nothing of ours lives in a script context past WebKit's own rules, whatever the
// size of the reply and however late it comes.
//
// The bridge answers the document that the view shows, and only it. That document names itself
// with the token of its first message; a committed load or the end of the web process replaces
// it. Calls of a replaced document are not dispatched, and answers to them are dropped.
#include <webkit2/webkit2.h>

#include <string>

#include "framework/core/dispatcher.h"

namespace framework::gtk {

// Registers the bridge's message handler (with reply) on the user content manager of `view`
// for window `label`, whose page received `secret` in its injected script. REQUIRES:
// `dispatcher` outlives the view; the view has not started loading.
void attach_bridge(WebKitWebView* view, Dispatcher& dispatcher, std::string label,
                   std::string secret);

}  // namespace framework::gtk
