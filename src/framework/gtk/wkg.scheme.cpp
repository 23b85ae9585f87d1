/*
 * Adapts WebKit custom-scheme requests to protocols::SchemeRequest, runs the registered handler
 * and serves its response from memory with its status, content type and headers. Registering a
 * scheme also marks it as secure and CORS-enabled in the context's security manager, and the
 * context takes ownership of the handler.
 */
#include "framework/gtk/wkg.scheme.h"

#include <libsoup/soup.h>

#include "handles/glib.h"

namespace framework::gtk {

// Fields that WebKit reports as null stay empty, except the method, which defaults to GET.
protocols::SchemeRequest to_scheme_request(WebKitURISchemeRequest* request) {
  protocols::SchemeRequest out;
  if (const char* uri = webkit_uri_scheme_request_get_uri(request)) out.uri = uri;
  if (const char* path = webkit_uri_scheme_request_get_path(request)) out.path = path;
  if (const char* method = webkit_uri_scheme_request_get_http_method(request)) out.method = method;
  if (out.method.empty()) out.method = "GET";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    // A lambda without captures converts to the C callback; headers are appended in order, and
    // repeated names are kept.
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
          static_cast<protocols::HeaderList*>(data)->emplace_back(name, value);
        },
        &out.headers);
  }
  return out;
}

void finish_with_stream(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length,
                        int status, const std::string& content_type,
                        const protocols::HeaderList& headers) {
  // Passing the exact length tells WebKit the body size up front.
  handles::GObjectPtr<WebKitURISchemeResponse> r(webkit_uri_scheme_response_new(stream, length));
  webkit_uri_scheme_response_set_status(r.get(), status, nullptr);
  if (!content_type.empty())
    webkit_uri_scheme_response_set_content_type(r.get(), content_type.c_str());
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers)
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(r.get(), soup_headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, r.get());
}

void finish_with_internal_error(WebKitURISchemeRequest* request) {
  handles::GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "internal error"));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

namespace {

// The body is moved to the heap so that GBytes can own it without a copy; the free function
// deletes it once the bytes and the stream are released. The data pointer is read before release.
void finish(WebKitURISchemeRequest* request, protocols::SchemeResponse response) {
  // The stream must end exactly where the body ends: WebKit reads it to its end.
  using Body = std::vector<std::uint8_t>;
  auto body = std::make_unique<Body>(std::move(response.body));
  const gsize size = body->size();
  const void* data = body->data();
  handles::GBytesPtr bytes(g_bytes_new_with_free_func(
      data, size, [](gpointer p) { std::unique_ptr<Body>(static_cast<Body*>(p)); },
      body.release()));
  handles::GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  finish_with_stream(request, stream.get(), static_cast<gint64>(size), response.status,
                     response.content_type, response.headers);
}

// Any exception from the conversion or the handler finishes the request with a generic error, so
// none crosses into WebKit's C code.
void on_request(WebKitURISchemeRequest* request, gpointer data) noexcept {
  try {
    const auto& handler = *static_cast<SchemeHandler*>(data);
    finish(request, handler(to_scheme_request(request)));
  } catch (...) {
    finish_with_internal_error(request);
  }
}

}  // namespace

void register_scheme(WebKitWebContext* context, const char* scheme, SchemeHandler handler) {
  auto owned = std::make_unique<SchemeHandler>(std::move(handler));
  // The destroy notify deletes the handler when the context drops the scheme.
  webkit_web_context_register_uri_scheme(
      context, scheme, on_request, owned.release(),
      [](gpointer p) { std::unique_ptr<SchemeHandler>(static_cast<SchemeHandler*>(p)); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

}  // namespace framework::gtk
