#pragma once
// The command bridge in a web view: the page's script messages enter the Dispatcher here, and
// replies go back on the main thread. One noexcept entry from WebKit into our code; nothing
// throws into GTK.
#include <webkit2/webkit2.h>

#include <string>

#include "framework/core/dispatcher.h"

namespace framework::gtk {

// Registers the bridge's message handler (with reply) on `manager` for window `label`, whose
// page received `secret` in its injected script. REQUIRES: `dispatcher` outlives the manager.
void attach_bridge(WebKitUserContentManager* manager, Dispatcher& dispatcher, std::string label,
                   std::string secret);

}  // namespace framework::gtk
