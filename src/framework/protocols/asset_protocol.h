#pragma once
// The asset protocol: local files for the web view, within the asset scope. Two forms share
// one rule:
//   asset://localhost/<percent-encoded absolute path>                 (pictures)
//   http://127.0.0.1:PORT/<token>/<percent-encoded absolute path>     (media: WebKitGTK plays no
//                                                                      video from a custom scheme)
// The path is percent-decoded once. A path holding NUL or invalid UTF-8, or one that is not
// absolute, gives 400; any host but localhost (127.0.0.1:PORT for the loopback form), a wrong
// token, or a resolved path outside the scope gives 403 with an empty body; a missing or
// non-regular file 404. The content type comes from the file's leading bytes, and Range asks
// for 206 or 416. Every answer carries "Access-Control-Allow-Origin: app://localhost", so
// the interface may draw a picture onto a canvas without tainting it.
//
// The answer holds the opened file and the byte span to send, so the caller streams it; the
// file is never read whole. Thread-safe: any thread may call handle_*.
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/core/scope.h"
#include "framework/core/unique_fd.h"
#include "framework/protocols/scheme.h"

namespace framework::protocols {

struct AssetResponse {
  std::uint16_t status = 200;
  std::string content_type;  // empty when there is no body
  HeaderList headers;        // besides the content type
  UniqueFd file;             // open when the answer has a body
  std::uint64_t offset = 0;  // the bytes of `file` to send
  std::uint64_t length = 0;

  const std::string* header(std::string_view name) const;
};

class AssetProtocol {
 public:
  // REQUIRES: `scope` outlives this object.
  explicit AssetProtocol(const AssetScope& scope) : scope_(scope) {}

  AssetResponse handle_scheme(const SchemeRequest& request) const;
  // `request.path` is the request target's path as received (still encoded); the Host header
  // is in `request.headers`.
  AssetResponse handle_loopback(const SchemeRequest& request, std::string_view token,
                                std::uint16_t port) const;

 private:
  AssetResponse serve(std::string_view encoded_path, const SchemeRequest& request) const;

  const AssetScope& scope_;
};

}  // namespace framework::protocols
