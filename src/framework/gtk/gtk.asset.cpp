/*
 * Serves the "asset" scheme and starts the loopback HTTP server, both over the same AssetScope.
 * AssetProtocol answers each scheme request. The answer is then wrapped in a VorthanexSliceStream,
 * which takes over the opened descriptor and reads only the answered byte range. The descriptor is
 * closed when WebKit closes or finalizes that stream. WebKit owns the scheme binding through its
 * destroy notify, while the server is kept in managed state, where media_origin later reads its
 * port and token.
 */
#include "framework/gtk/gtk.asset.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "framework/core/scope.h"
#include "framework/gtk/wkg.scheme.h"
#include "framework/protocols/asset_http_server.h"
#include "framework/protocols/asset_protocol.h"
#include "handles/glib.h"

// A GInputStream over a byte span of an open file, read with pread: WebKit reads a scheme
// response's stream to its end, so the stream must end exactly where the answered range ends,
// and a large file is never held in memory. GInputStream's default asynchronous reads run
// read_fn on a worker thread, so the main loop never waits for the disk.
struct VorthanexSliceStream {
  GInputStream parent;
  int fd;
  // The stream owns this descriptor; it is -1 when there is none.
  guint64 offset;
  // offset is the next absolute file position to read and remaining is the number of bytes left in
  // the range; the stream ends when remaining is 0.
  guint64 remaining;
};
struct VorthanexSliceStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(VorthanexSliceStream, vorthanex_slice_stream, G_TYPE_INPUT_STREAM)

static gssize slice_read(GInputStream* stream, void* buffer, gsize count, GCancellable*,
                         GError** error) {
  auto* s = reinterpret_cast<VorthanexSliceStream*>(stream);
  if (s->remaining == 0 || count == 0) return 0;
  // Clamping to remaining ends the stream exactly at the end of the range, even when the caller
  // asks for more.
  if (count > s->remaining) count = static_cast<gsize>(s->remaining);
  ssize_t n;
  do {
    // pread reads at an explicit offset, so the stream keeps its own position in offset;
    // interrupted reads are retried.
    n = ::pread(s->fd, buffer, count, static_cast<off_t>(s->offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    const int e = errno;
    g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(e), g_strerror(e));
    return -1;
  }
  if (n == 0) s->remaining = 0;  // the file shrank: end early rather than block
  s->offset += static_cast<guint64>(n);
  s->remaining -= static_cast<guint64>(n);
  return n;
}

static gboolean slice_close(GInputStream* stream, GCancellable*, GError**) {
  auto* s = reinterpret_cast<VorthanexSliceStream*>(stream);
  // Close and finalize both run. Resetting fd to -1 means whichever comes second finds nothing to
  // close.
  if (s->fd >= 0) ::close(s->fd);
  s->fd = -1;
  return TRUE;
}

static void slice_finalize(GObject* object) {
  auto* s = reinterpret_cast<VorthanexSliceStream*>(object);
  if (s->fd >= 0) ::close(s->fd);
  s->fd = -1;
  G_OBJECT_CLASS(vorthanex_slice_stream_parent_class)->finalize(object);
}

static void vorthanex_slice_stream_class_init(VorthanexSliceStreamClass* klass) {
  G_INPUT_STREAM_CLASS(klass)->read_fn = slice_read;
  G_INPUT_STREAM_CLASS(klass)->close_fn = slice_close;
  G_OBJECT_CLASS(klass)->finalize = slice_finalize;
}

static void vorthanex_slice_stream_init(VorthanexSliceStream* s) {
  s->fd = -1;
  s->offset = 0;
  s->remaining = 0;
}

namespace framework::gtk {
namespace {

// Keeps the loopback server for the rest of the run.
struct AssetServerHolder {
  std::unique_ptr<protocols::AssetHttpServer> server;
};

struct SchemeBinding {
  protocols::AssetProtocol protocol;
};

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) noexcept {
  try {
    const auto& binding = *static_cast<SchemeBinding*>(data);
    protocols::AssetResponse r = binding.protocol.handle_scheme(to_scheme_request(request));
    auto* stream = static_cast<VorthanexSliceStream*>(
        g_object_new(vorthanex_slice_stream_get_type(), nullptr));
    // owned drops the reference from g_object_new at the end of this scope, including when
    // finish_with_stream throws.
    handles::GObjectPtr<GInputStream> owned(G_INPUT_STREAM(stream));
    // Without a file, the stream keeps fd -1 and remaining 0, so the response body is empty and
    // its declared length is 0.
    if (r.file) {
      // release() hands the descriptor to the stream, which from here on is the only one to close
      // it.
      stream->fd = r.file.release();
      stream->offset = r.offset;
      stream->remaining = r.length;
    }
    finish_with_stream(request, owned.get(), static_cast<gint64>(stream->remaining), r.status,
                       r.content_type, r.headers);
  } catch (...) {
    // Any exception, from handle_scheme or from a later step, is answered as an internal error
    // instead of unwinding into WebKit.
    finish_with_internal_error(request);
  }
}

}  // namespace

std::optional<protocols::MediaOrigin> install_asset_protocol(const AppHandle& app,
                                                             WebKitWebContext* context) {
  const AssetScope& scope = app.state<AssetScope>();
  auto binding = std::make_unique<SchemeBinding>(SchemeBinding{protocols::AssetProtocol(scope)});
  // binding.release() hands the binding to WebKit; the destroy notify adopts it into a unique_ptr,
  // which deletes it.
  webkit_web_context_register_uri_scheme(
      context, "asset", on_asset_request, binding.release(),
      [](gpointer p) { std::unique_ptr<SchemeBinding>(static_cast<SchemeBinding*>(p)); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "asset");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "asset");

  // The scheme is registered before the server starts, so a failed start still leaves pictures
  // served.
  auto server = protocols::AssetHttpServer::start(scope);
  if (!server) {
    g_warning("%s", server.error().c_str());
    return std::nullopt;
  }
  auto holder = std::make_shared<AssetServerHolder>(AssetServerHolder{std::move(*server)});
  // Managed state keeps the server alive for the rest of the run; media_origin finds it through
  // try_state.
  app.manage(holder);
  return media_origin(app);
}

std::optional<protocols::MediaOrigin> media_origin(const AppHandle& app) {
  auto* holder = app.try_state<AssetServerHolder>();
  // No holder means the server never started.
  if (holder == nullptr || !holder->server) return std::nullopt;
  return protocols::MediaOrigin{holder->server->port(), holder->server->token()};
}

}  // namespace framework::gtk
