/*
 * Turns a request of either asset form into an open local file and the byte span to send.
 * handle_scheme and handle_loopback each apply their own host rule and strip their URL prefix, the
 * loopback form also checking the token segment, and then both hand the still-encoded path to
 * serve. serve checks the method, decodes and validates the path, resolves it and checks the
 * scope, opens the file, sniffs its type from its leading bytes and applies any Range header.
 * Every answer, errors included, starts from status_only, and the caller streams `file` from
 * `offset` for `length` bytes.
 */
#include "framework/protocols/asset_protocol.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "framework/core/errors.h"
#include "framework/core/mime_signatures.h"
#include "framework/core/path_resolution.h"
#include "framework/core/same_secret.h"
#include "framework/core/utf8.h"
#include "framework/protocols/app_protocol.h"
#include "framework/protocols/asset_content_type.h"
#include "framework/protocols/asset_range.h"
#include "text/ascii.h"
#include "text/percent_encoding.h"

namespace framework::protocols {

namespace {

// Every answer is built here, so each one, a 403 or 416 included, carries the origin header;
// content type, file and length stay empty unless serve fills them later.
AssetResponse status_only(std::uint16_t status) {
  AssetResponse r;
  r.status = status;
  r.headers.emplace_back("Access-Control-Allow-Origin", kAppOrigin);
  return r;
}

// The authority of "scheme://authority/path".
std::string_view authority_of(std::string_view uri) {
  const auto start = uri.find("://");
  if (start == std::string_view::npos) return {};
  uri.remove_prefix(start + 3);
  return uri.substr(0, uri.find_first_of("/?#"));
}

}  // namespace

const std::string* AssetResponse::header(std::string_view name) const {
  return find_header(headers, name);
}

AssetResponse AssetProtocol::handle_scheme(const SchemeRequest& request) const {
  // WebKit leaves the host out of the path, so read it from the full address.
  if (!ascii_iequals(authority_of(request.uri), "localhost")) return status_only(403);
  std::string_view path = request.path;
  // A scheme path without the leading slash is malformed, so it gets 400 here, whereas the
  // loopback form answers 403 for the same case.
  if (!path.starts_with('/')) return status_only(400);
  path.remove_prefix(1);
  return serve(path, request);
}

AssetResponse AssetProtocol::handle_loopback(const SchemeRequest& request, std::string_view token,
                                             std::uint16_t port) const {
  const std::string* host = find_header(request.headers, "Host");
  if (host == nullptr || (!ascii_iequals(*host, fmt::format("127.0.0.1:{}", port)) &&
                          !ascii_iequals(*host, fmt::format("localhost:{}", port)))) {
    return status_only(403);
  }
  std::string_view path = request.path;
  if (!path.starts_with('/')) return status_only(403);
  path.remove_prefix(1);
  // The token is everything up to the first slash after the leading one, which works because
  // url_for encodes the whole path as one component: "/abc/%2Fhome%2Fx.mp4" gives the token "abc"
  // and the path "%2Fhome%2Fx.mp4".
  const auto slash = path.find('/');
  if (slash == std::string_view::npos || !same_secret(path.substr(0, slash), token))
    return status_only(403);
  path.remove_prefix(slash + 1);
  return serve(path, request);
}

AssetResponse AssetProtocol::serve(std::string_view encoded_path,
                                   const SchemeRequest& request) const {
  // HEAD goes through every check and gets the same headers as GET, Content-Length included; only
  // the file is withheld at the end.
  const bool head = request.method == "HEAD";
  if (request.method != "GET" && !head) return status_only(405);

  // Decoded exactly once: "%252f" stays the three characters "%2f".
  const std::string path = percent_decode(encoded_path);
  // The decoded path must be absolute, so "%2Fhome%2Fa.png" decodes to "/home/a.png" and passes,
  // whereas "home%2Fa.png" gets 400; a NUL byte would end the name early at the system call.
  if (path.find('\0') != std::string::npos || !utf8::is_valid(path) || !path.starts_with('/')) {
    return status_only(400);
  }
  auto resolved = resolve_path(path);
  // Any failure to resolve gives 403, just as a scope refusal does; the deny list is consulted
  // before the allow list, so a denied path stays refused even when an allow rule also matches it.
  if (!resolved || scope_.denies(*resolved) || !scope_.allows(*resolved)) return status_only(403);

  // O_NONBLOCK: opening a FIFO must not hang the server; only regular files are served.
  auto fd = open_resolved(*resolved, O_RDONLY | O_NONBLOCK);
  // Only a permission error maps to 403; every other open failure reads as a missing file.
  if (!fd) return status_only(fd.error() == io_error_text(EACCES) ? 403 : 404);
  struct stat st {};
  // fstat runs on the descriptor already opened, so the type checked is that of the file actually
  // served; directories, FIFOs and devices all get 404.
  if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return status_only(404);
  const int flags = ::fcntl(fd->get(), F_GETFL);
  // Blocking mode is restored for the caller's streaming reads; if F_GETFL fails, the descriptor
  // simply stays non-blocking.
  if (flags >= 0) ::fcntl(fd->get(), F_SETFL, flags & ~O_NONBLOCK);
  const auto size = static_cast<std::uint64_t>(st.st_size);

  unsigned char head_bytes[mime::kSignatureLength];
  // pread at offset 0 leaves the file position untouched; a failed read (n < 0) or an empty file
  // sniffs an empty span.
  const ssize_t n = ::pread(fd->get(), head_bytes, sizeof head_bytes, 0);
  const std::string type = sniff_content_type(
      std::span<const unsigned char>(head_bytes, n > 0 ? static_cast<std::size_t>(n) : 0));

  const std::string* range_header = find_header(request.headers, "Range");
  // Without a Range header the plan is the whole file: offset 0, with the length equal to the file
  // size.
  const RangePlan plan =
      range_header ? plan_range(*range_header, size) : RangePlan{RangePlan::Kind::Whole, 0, size};

  AssetResponse r = status_only(200);
  r.headers.emplace_back("Accept-Ranges", "bytes");
  if (plan.kind == RangePlan::Kind::Unsatisfiable) {
    r.status = 416;
    r.headers.emplace_back("Content-Range", fmt::format("bytes */{}", size));
    return r;
  }
  if (plan.kind == RangePlan::Kind::Partial) {
    r.status = 206;
    // With first 100, length 50 and size 1000, the header reads "bytes 100-149/1000"; the end is
    // inclusive, hence the minus one.
    r.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", plan.first,
                                                        plan.first + plan.length - 1, size));
  }
  r.content_type = type;
  r.offset = plan.first;
  r.length = plan.length;
  // Content-Length is the planned span, not the file size: 50 in the example above.
  r.headers.emplace_back("Content-Length", std::to_string(r.length));
  if (!head) r.file = std::move(*fd);
  return r;
}

}  // namespace framework::protocols
