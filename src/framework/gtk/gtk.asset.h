#pragma once
// The asset protocol in the web engine: the "asset" scheme (pictures) and the loopback HTTP
// server (media), both over the AssetScope in managed state. Main thread.
#include <webkit2/webkit2.h>

#include <optional>

#include "framework/core/app.h"
#include "framework/protocols/bridge_message.h"

namespace framework::gtk {

// Registers the "asset" scheme on `context` (secure and CORS-enabled) and starts the loopback
// server, which lives in managed state for the rest of the run. Gives the media origin for the
// page's convertFileSrc and the content policy, or nothing when the server could not start
// (pictures still load; media then has no source the policy admits). REQUIRES: AssetScope
// in managed state.
std::optional<protocols::MediaOrigin> install_asset_protocol(const AppHandle& app,
                                                             WebKitWebContext* context);

// The media origin of the server started above, or nothing.
std::optional<protocols::MediaOrigin> media_origin(const AppHandle& app);

}  // namespace framework::gtk
