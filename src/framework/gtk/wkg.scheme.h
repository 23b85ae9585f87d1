#pragma once
// The app:// scheme: WebKit's scheme requests turned into SchemeRequest values for the
// protocol handler, and its SchemeResponse turned back. Main thread.
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "framework/protocols/scheme.h"

namespace framework::gtk {

using SchemeHandler = std::function<protocols::SchemeResponse(const protocols::SchemeRequest&)>;

// The request as a plain value; a missing method counts as GET.
protocols::SchemeRequest to_scheme_request(WebKitURISchemeRequest* request);

// Answers `request` with `stream`, which must end exactly where the body ends (WebKit reads
// it to its end whatever length is given).
void finish_with_stream(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length,
                        int status, const std::string& content_type,
                        const protocols::HeaderList& headers);

// Fails `request` with "internal error": what a handler that threw answers, so the page's load
// ends instead of waiting for an answer that never comes.
void finish_with_internal_error(WebKitURISchemeRequest* request);

// Registers `scheme` as secure and CORS-enabled (never as local: module scripts and
// same-origin fetches then fail).
void register_scheme(WebKitWebContext* context, const char* scheme, SchemeHandler handler);

}  // namespace framework::gtk
