#pragma once
// The app:// scheme: WebKit's scheme requests turned into SchemeRequest values for the
// protocol handler, and its SchemeResponse turned back. Main thread.
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "framework/protocols/scheme.h"

namespace framework::gtk {

using SchemeHandler = std::function<protocols::SchemeResponse(const protocols::SchemeRequest&)>;

// Registers `scheme` as secure and CORS-enabled (never as local: module scripts and
// same-origin fetches then fail).
void register_scheme(WebKitWebContext* context, const char* scheme, SchemeHandler handler);

}  // namespace framework::gtk
