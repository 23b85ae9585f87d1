/*
 * Serves local files over HTTP on a loopback port, from a libsoup server running on its own thread
 * and main context. Each request is copied into a SchemeRequest and passed to
 * AssetProtocol::handle_loopback with the server's token and port. A file body is then streamed
 * one chunk at a time, with the message's "wrote-chunk" signal asking for the next one. start
 * blocks until the thread reports a port or an error. The destructor stops that thread's loop from
 * inside its own context and joins it.
 */
#include "framework/protocols/asset_http_server.h"

#include <fmt/format.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <thread>

#include "framework/core/random_id.h"
#include "framework/protocols/asset_protocol.h"
#include "handles/glib.h"
#include "text/ascii.h"
#include "text/percent_encoding.h"

namespace framework::protocols {

namespace {

using ServerPtr = handles::GObjectPtr<SoupServer>;

// The 32-character token drawn from this alphabet is the first path segment of every URL that
// url_for builds, and handle_loopback receives it with each request.
constexpr std::string_view kTokenAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Bounds the memory a body holds at once: a 1 MiB file is read and sent as four chunks.
constexpr std::size_t kChunk = 256 * 1024;

// One streamed body; lives as long as its message (object data), so the signal handlers below
// never outlive it.
struct Stream {
  UniqueFd file;
  // File position of the next read; it grows by each read's byte count.
  std::uint64_t offset = 0;
  // Bytes still owed to the client; zero means the next feed completes the body.
  std::uint64_t remaining = 0;
};

// Appends the next chunk, or completes the body at its end. A read error ends the body early:
// the client sees a short response and the connection closes, which is all HTTP allows once
// the headers are out.
void feed(SoupServerMessage* msg, Stream* s) {
  SoupMessageBody* body = soup_server_message_get_response_body(msg);
  if (s->remaining == 0) {
    soup_message_body_complete(body);
    return;
  }
  // The read size is the smaller of what is left and one chunk: with 100000 bytes left, a single
  // 100000-byte read.
  const std::size_t want = s->remaining < kChunk ? static_cast<std::size_t>(s->remaining) : kChunk;
  auto* buf = static_cast<char*>(g_malloc(want));
  ssize_t n;
  // pread is retried after an interrupting signal, so an interruption does not cut the body short.
  do {
    n = ::pread(s->file.get(), buf, want, static_cast<off_t>(s->offset));
  } while (n < 0 && errno == EINTR);
  // A result of zero means the file ended before the announced length, and a negative result is a
  // read error; both close the body early.
  if (n <= 0) {
    g_free(buf);
    s->remaining = 0;
    soup_message_body_complete(body);
    return;
  }
  s->offset += static_cast<std::uint64_t>(n);
  s->remaining -= static_cast<std::uint64_t>(n);
  // The body takes ownership of buf, so it is not freed here.
  soup_message_body_append_take(body, reinterpret_cast<guchar*>(buf), static_cast<gsize>(n));
}

}  // namespace

struct AssetHttpServer::Impl {
  explicit Impl(const AssetScope& scope) : protocol(scope) {}

  AssetProtocol protocol;
  // Set once by start before the thread runs, and only read afterwards.
  std::string token;
  std::uint16_t port = 0;
  // The server thread's own context and loop, so request handling never runs on the caller's main
  // loop.
  handles::GMainContextPtr context;
  handles::GMainLoopPtr loop;
  std::thread thread;

  static void on_request(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                         gpointer self) noexcept {
    static_cast<Impl*>(self)->answer(msg);
  }

  void answer(SoupServerMessage* msg) noexcept {
    SchemeRequest request;
    GUri* uri = soup_server_message_get_uri(msg);
    request.path = g_uri_get_path(uri);  // still encoded: the server keeps raw paths
    request.method = soup_server_message_get_method(msg);
    SoupMessageHeaders* in = soup_server_message_get_request_headers(msg);
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, in);
    const char* name;
    const char* value;
    // Every request header is copied as given, duplicates included.
    while (soup_message_headers_iter_next(&it, &name, &value))
      request.headers.emplace_back(name, value);

    AssetResponse r = protocol.handle_loopback(request, token, port);
    soup_server_message_set_status(msg, r.status, nullptr);
    SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
    for (const auto& [k, v] : r.headers) {
      // Skipped here because the length is set below from r.length, which would replace any such
      // header.
      if (ascii_iequals(k, "Content-Length")) continue;
      soup_message_headers_replace(out, k.c_str(), v.c_str());
    }
    if (!r.content_type.empty())
      soup_message_headers_set_content_type(out, r.content_type.c_str(), nullptr);
    // A HEAD answer announces the length it would send; a refusal has an empty body.
    soup_message_headers_set_content_length(out,
                                            static_cast<goffset>(r.status < 300 ? r.length : 0));
    SoupMessageBody* body = soup_server_message_get_response_body(msg);
    // With accumulation off, chunks that have been written are not kept in the body, so memory
    // stays near one chunk per response.
    soup_message_body_set_accumulate(body, FALSE);
    if (!r.file) {
      soup_message_body_complete(body);
      return;
    }
    // Ownership passes to the message through its object data, and the Stream is deleted when the
    // message is destroyed.
    auto* stream = new Stream{std::move(r.file), r.offset, r.length};
    g_object_set_data_full(G_OBJECT(msg), "vorthanex-asset-stream", stream,
                           [](gpointer p) { delete static_cast<Stream*>(p); });
    // Each written chunk pulls the next one, so reads follow the client's pace.
    g_signal_connect(msg, "wrote-chunk", G_CALLBACK(+[](SoupServerMessage* m, gpointer s) noexcept {
                       feed(m, static_cast<Stream*>(s));
                     }),
                     stream);
    // The first chunk starts here; the rest arrive through "wrote-chunk".
    feed(msg, stream);
  }
};

AssetHttpServer::AssetHttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

AssetHttpServer::~AssetHttpServer() {
  // The loop runs on the server thread, so the quit is queued on that thread's context rather than
  // called directly. g_main_loop_run then returns, the server disconnects, and join can finish.
  if (impl_->loop) {
    g_main_context_invoke(
        impl_->context.get(),
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        impl_->loop.get());
  }
  if (impl_->thread.joinable()) impl_->thread.join();
}

Result<std::unique_ptr<AssetHttpServer>> AssetHttpServer::start(const AssetScope& scope) {
  auto impl = std::make_unique<Impl>(scope);
  impl->token = random_id(kTokenAlphabet, 32);
  impl->context.reset(g_main_context_new());
  impl->loop.reset(g_main_loop_new(impl->context.get(), FALSE));

  std::promise<Result<std::uint16_t>> started;
  auto ready = started.get_future();
  Impl* self = impl.get();
  // The thread uses `started` only until it sets a value, and start waits on that value before
  // returning, so the reference does not outlive the promise.
  impl->thread = std::thread([self, &started] {
    // Making the server thread's context the default before the server is created ties the
    // server's sources to that context.
    g_main_context_push_thread_default(self->context.get());
    {
      // raw-paths: the handler decodes the path itself, exactly once.
      ServerPtr server(SOUP_SERVER(
          g_object_new(SOUP_TYPE_SERVER, "raw-paths", TRUE, "server-header", "", nullptr)));
      soup_server_add_handler(server.get(), nullptr, &Impl::on_request, self, nullptr);
      GError* raw_error = nullptr;
      // Port 0 lets the system pick a free port, and only IPv4 loopback is bound.
      if (!soup_server_listen_local(server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &raw_error)) {
        handles::GErrorPtr error(raw_error);
        started.set_value(fail(std::string("the asset server cannot listen: ") + error->message));
        g_main_context_pop_thread_default(self->context.get());
        return;
      }
      GSList* uris = soup_server_get_uris(server.get());
      // The port is read from the first listening URI; no URI gives -1, which is reported as a
      // failure.
      const int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : -1;
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
      if (port <= 0) {
        started.set_value(fail("the asset server has no port"));
        g_main_context_pop_thread_default(self->context.get());
        return;
      }
      self->port = static_cast<std::uint16_t>(port);
      started.set_value(self->port);
      g_main_loop_run(self->loop.get());
      soup_server_disconnect(server.get());
    }
    g_main_context_pop_thread_default(self->context.get());
  });
  // Blocks until the thread has either started listening or given up.
  auto port = ready.get();
  if (!port) {
    // On failure the thread has already returned, so this join does not wait on a running loop.
    impl->thread.join();
    impl->loop.reset();
    return fail(port.error());
  }
  return std::unique_ptr<AssetHttpServer>(new AssetHttpServer(std::move(impl)));
}

std::uint16_t AssetHttpServer::port() const { return impl_->port; }
const std::string& AssetHttpServer::token() const { return impl_->token; }

std::string AssetHttpServer::url_for(std::string_view path) const {
  return fmt::format("http://127.0.0.1:{}/{}/{}", impl_->port, impl_->token,
                     encode_uri_component(path));
}

}  // namespace framework::protocols
