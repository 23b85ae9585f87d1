#pragma once
// The asset protocol's loopback HTTP form, for media: WebKitGTK hands <video> and <audio>
// sources to GStreamer, which refuses custom schemes, so local media is served as
//   http://127.0.0.1:PORT/<token>/<percent-encoded absolute path>
// by a libsoup server on 127.0.0.1 and a free port. Any local process can reach a loopback
// port, so every URL carries a per-run secret token besides the scope check. Files are
// streamed in chunks from their own thread; a client that hangs up mid-transfer (WebKit does,
// when it seeks) just ends that response.
//
// Thread-safety: port(), token() and url_for() are immutable after start; the server runs on a
// thread of its own until the object is destroyed.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "framework/core/result.h"
#include "framework/core/scope.h"

namespace framework::protocols {

class AssetHttpServer {
 public:
  // Listens on 127.0.0.1 at a port the kernel picks. REQUIRES: `scope` outlives the server.
  static Result<std::unique_ptr<AssetHttpServer>> start(const AssetScope& scope);
  ~AssetHttpServer();
  AssetHttpServer(const AssetHttpServer&) = delete;
  AssetHttpServer& operator=(const AssetHttpServer&) = delete;

  std::uint16_t port() const;
  const std::string& token() const;
  // "http://127.0.0.1:PORT/TOKEN/" + the path percent-encoded as one component.
  std::string url_for(std::string_view path) const;

  struct Impl;

 private:
  explicit AssetHttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace framework::protocols
