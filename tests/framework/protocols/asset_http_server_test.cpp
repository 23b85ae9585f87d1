// The loopback HTTP form of the asset protocol, over real sockets: token, host, decoding,
// ranges, a streamed file larger than one chunk, and clients that hang up mid-transfer.
#include "framework/protocols/asset_http_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "access_support.h"
#include "framework/core/glob.h"
#include "framework/core/unique_fd.h"
#include "text/percent_encoding.h"

namespace framework::protocols {
namespace {

namespace fs = std::filesystem;

// status stays 0 when the connection fails or the reply has no complete head.
struct HttpAnswer {
  int status = 0;
  std::string headers;
  std::string body;
};

// An empty UniqueFd is returned when connect fails. The 10-second receive timeout makes a stalled
// server end the read loops with an error instead of hanging the test.
UniqueFd connect_to(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return UniqueFd();
  timeval tv{10, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

void send_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // With MSG_NOSIGNAL, writing to a peer that has closed returns an error instead of raising
    // SIGPIPE in the test process. On an error or a zero return, the rest of the data is dropped.
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// One request with "Connection: close"; reads until the server closes.
HttpAnswer request(std::uint16_t port, const std::string& target,
                   const std::string& extra_headers = {}, std::string host = {}) {
  if (host.empty()) host = "127.0.0.1:" + std::to_string(port);
  UniqueFd fd = connect_to(port);
  if (!fd) return {};
  send_all(fd.get(), "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + extra_headers +
                         "Connection: close\r\n\r\n");
  std::string raw;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
    // Zero means the server closed the connection. A negative value is an error or the receive
    // timeout. Either one ends the reply.
    if (n <= 0) break;
    raw.append(buf, static_cast<std::size_t>(n));
  }
  HttpAnswer a;
  const auto end = raw.find("\r\n\r\n");
  // The code sits at offsets 9 to 11 of the status line, so "HTTP/1.1 206 Partial Content" gives
  // 206. Replies shorter than 12 bytes are left with status 0.
  if (raw.size() < 12 || end == std::string::npos) return a;
  a.status = std::stoi(raw.substr(9, 3));
  // headers keeps the status line at its start.
  a.headers = raw.substr(0, end);
  a.body = raw.substr(end + 4);
  return a;
}

class LoopbackServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // canonical removes links and relative parts from the temp root. Paths built from it therefore
    // already equal their resolved form.
    root_ = fs::canonical(testing::make_temp_dir("vorthanex-http"));
    // 3 MiB plus 17 bytes, which is 3145745 in all. The whole-file answer is therefore far larger
    // than any single recv buffer.
    big_.resize(3 * 1024 * 1024 + 17);
    // The fill depends on each byte's position, so a chunk that is skipped, repeated or misplaced
    // changes the body and fails the comparison.
    for (std::size_t i = 0; i < big_.size(); ++i) big_[i] = static_cast<char>((i * 7919) >> 3);
    // These 12 bytes make content sniffing report video/mp4, which the header check below expects.
    // The explicit length keeps the literal's embedded NUL bytes.
    big_.replace(0, 12,
                 std::string("\0\0\0\x20"
                             "ftypisom",
                             12));
    testing::write_file(root_ / "in/clip.mp4", big_);
    // The name holds a literal "%41", so decoding the request twice would look for "A.txt"
    // instead.
    testing::write_file(root_ / "in/%41.txt", "percent");
    testing::write_file(root_ / "secret.txt", "secret");
    // glob::escape stops characters in the temp path from acting as wildcards. Only files below
    // in/ are in scope, which leaves secret.txt outside.
    ASSERT_TRUE(scope_.allow_pattern(glob::escape(root_.string()) + "/in/**"));
    auto server = AssetHttpServer::start(scope_);
    ASSERT_TRUE(server) << server.error();
    server_ = std::move(*server);
  }
  void TearDown() override {
    server_.reset();
    fs::remove_all(root_);
  }
  // The whole absolute path is encoded as one component, so every "/" in it travels as %2F after
  // the token.
  std::string target(const fs::path& p) const {
    return "/" + server_->token() + "/" + encode_uri_component(p.string());
  }

  fs::path root_;
  std::string big_;
  AssetScope scope_;
  std::unique_ptr<AssetHttpServer> server_;
};

TEST_F(LoopbackServer, ServesScopedFilesToRequestsWithTheTokenOnly) {
  const auto port = server_->port();
  EXPECT_EQ(server_->url_for((root_ / "in/clip.mp4").string()),
            "http://127.0.0.1:" + std::to_string(port) + target(root_ / "in/clip.mp4"));
  EXPECT_EQ(server_->token().size(), 32u);

  const auto whole = request(port, target(root_ / "in/clip.mp4"));
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body.size(), big_.size());
  EXPECT_TRUE(whole.body == big_);
  EXPECT_NE(whole.headers.find("Content-Type: video/mp4"), std::string::npos)
      << whole.headers;  // told from the bytes
  EXPECT_EQ(request(port, target(root_ / "in/%41.txt")).body,
            "percent");  // decoded once, not twice

  struct Case {
    std::string target;
    std::string host;
    int status;
  };
  const std::string tok = server_->token();
  // Refused with 403: a file out of scope, a ".." that leaves the scope, a wrong token of the
  // right length, a missing token, and a foreign Host. A NUL byte after decoding gets 400. Every
  // refusal has an empty body.
  const Case refused[] = {
      {target(root_ / "secret.txt"), {}, 403},
      {"/" + tok + "/" + encode_uri_component((root_ / "in/../secret.txt").string()), {}, 403},
      {"/" + std::string(tok.size(), 'a') + "/" +
           encode_uri_component((root_ / "in/clip.mp4").string()),
       {},
       403},
      {"/" + encode_uri_component((root_ / "in/clip.mp4").string()), {}, 403},
      {target(root_ / "in/clip.mp4"), "evil.test:80", 403},
      {"/" + tok + "/" + encode_uri_component((root_ / "in/clip.mp4").string()) + "%00", {}, 400},
  };
  for (const auto& c : refused) {
    const auto a = request(port, c.target, {}, c.host);
    EXPECT_EQ(a.status, c.status) << c.target << " host " << c.host;
    EXPECT_EQ(a.body, "") << c.target;
  }
}

TEST_F(LoopbackServer, AnswersRangesAndSurvivesClientsThatHangUp) {
  const auto port = server_->port();
  const auto part =
      request(port, target(root_ / "in/clip.mp4"), "Range: bytes=1000000-1000099\r\n");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, big_.substr(1000000, 100));
  EXPECT_NE(
      part.headers.find("Content-Range: bytes 1000000-1000099/" + std::to_string(big_.size())),
      std::string::npos);
  // An open-ended range runs to the end of the file: 3145745 minus 3000000 is 145745 bytes.
  const auto tail = request(port, target(root_ / "in/clip.mp4"), "Range: bytes=3000000-\r\n");
  EXPECT_EQ(tail.status, 206);
  EXPECT_TRUE(tail.body == big_.substr(3000000));
  // The start lies past the file's last byte, so the answer is 416, and Content-Range gives only
  // the total size.
  const auto beyond = request(port, target(root_ / "in/clip.mp4"), "Range: bytes=99999999-\r\n");
  EXPECT_EQ(beyond.status, 416);
  EXPECT_NE(beyond.headers.find("Content-Range: bytes */" + std::to_string(big_.size())),
            std::string::npos);

  // Several clients read a little of the whole file and hang up, as the media player does.
  for (int i = 0; i < 5; ++i) {
    // These requests lack "Connection: close". Each client reads one buffer and then closes its
    // socket when fd leaves the loop body, while most of the file is still unsent.
    UniqueFd fd = connect_to(port);
    ASSERT_TRUE(fd);
    send_all(fd.get(), "GET " + target(root_ / "in/clip.mp4") +
                           " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
    char buf[4096];
    ASSERT_GT(::recv(fd.get(), buf, sizeof buf, 0), 0);
  }
  // A normal answer after those hang-ups shows the server kept serving.
  const auto after = request(port, target(root_ / "in/clip.mp4"), "Range: bytes=0-9\r\n");
  EXPECT_EQ(after.status, 206);
  EXPECT_EQ(after.body, big_.substr(0, 10));
}

}  // namespace
}  // namespace framework::protocols
