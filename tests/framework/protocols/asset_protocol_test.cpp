// The asset protocol as a plain function: request path decoding, the scope check, status
// codes, content types and ranges, over a small real folder tree.
#include "framework/protocols/asset_protocol.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "access_support.h"
#include "framework/core/glob.h"
#include "framework/protocols/asset_content_type.h"
#include "framework/protocols/asset_http_server.h"
#include "framework/protocols/asset_range.h"
#include "text/percent_encoding.h"

namespace framework::protocols {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

// pic.dat begins with these bytes, so its type must come from its content, because its name gives
// none.
constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";

// pread reads the response's slice, length bytes from offset, without moving the file position.
// The result is cut to the bytes actually read and is empty when there is no file.
std::string body_of(const AssetResponse& r) {
  std::string out(r.length, '\0');
  if (!r.file) return {};
  const ssize_t n = ::pread(r.file.get(), out.data(), out.size(), static_cast<off_t>(r.offset));
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

// scope: root/in/** ; outside it: root/secret.txt; root/in/out -> root (a link that leaves)
class AssetFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(testing::make_temp_dir("vorthanex-asset"));
    write_file(root_ / "in/pic.dat", std::string(kPng) + "rest");  // the name says nothing
    write_file(root_ / "in/a b%2f.txt", "0123456789");
    // On POSIX, backslashes and ".." are ordinary characters in this single file name.
    write_file(root_ / "in/x\\..\\secret.txt", "not a separator");
    write_file(root_ / "secret.txt", "secret");
    // in/out is a link inside the scope that points back to root, so paths through it resolve
    // outside in/.
    fs::create_directory_symlink(root_, root_ / "in/out");
    // A FIFO in scope is not a regular file, and its case below expects 404.
    ASSERT_EQ(::mkfifo((root_ / "in/fifo").c_str(), 0600), 0);
    ASSERT_TRUE(scope_.allow_pattern(glob::escape(root_.string()) + "/in/**"));
  }
  void TearDown() override { fs::remove_all(root_); }

  AssetResponse get(const std::string& uri_path, HeaderList headers = {},
                    std::string host = "localhost") const {
    // A fresh AssetProtocol is built for each request over the same scope.
    SchemeRequest req{"asset://" + host + uri_path, uri_path, "GET", std::move(headers)};
    return AssetProtocol(scope_).handle_scheme(req);
  }
  std::string enc(const fs::path& p) const { return "/" + encode_uri_component(p.string()); }

  fs::path root_;
  AssetScope scope_;
};

TEST_F(AssetFiles, DecodesOnceAndChecksTheResolvedPath) {
  // root_ is absolute, so r begins with the "%2F" of its leading slash. In the double-encoded
  // case, r.substr(3) drops exactly that.
  const std::string r = encode_uri_component(root_.string());
  struct Case {
    std::string path;
    std::uint16_t status;
    const char* body;
  };
  // The path is decoded exactly once and then resolved before the scope check. "%252f" decodes to
  // the file's literal "%2f", while "%2f" becomes a real "/" into a missing folder, giving 404. In
  // the double-encoded case the decoded path starts with "%2F" rather than "/", so it is relative
  // and gets 400.
  const Case cases[] = {
      {enc(root_ / "in/pic.dat"), 200, nullptr},
      {"/" + r + "%2Fin%2Fa%20b%252f.txt", 200, "0123456789"},  // "%252f" is the name's own "%2f"
      {"/" + r + "%2Fin%2Fa%20b%2f.txt", 404, ""},              // a real "/" after one decoding
      {"/" + r + "/in/a%20b%252f.txt", 200, "0123456789"},      // separators may come unencoded
      {"/" + r + "%2Fin%2Fx%5c..%5csecret.txt", 200,
       "not a separator"},  // "\" is no separator here
      {"/" + r + "%2Fin%2F..%2Fsecret.txt", 403, ""},
      {"/" + r + "%2Fin%2Fout%2Fsecret.txt", 403, ""},  // a link inside the scope that leads out
      {enc(root_ / "secret.txt"), 403, ""},
      {"/" + r + "%2Fin%2Fpic.dat%00.txt", 400, ""},
      {"/" + r + "%2Fin%2Fpic%FF.dat", 400, ""},
      {"/%252F" + r.substr(3) + "%252Fin%252Fpic.dat", 400,
       ""},  // double-encoded: relative once decoded
      {"/in/pic.dat", 400, ""},
      {enc(root_ / "in/missing.png"), 404, ""},
      {enc(root_ / "in"), 404, ""},
      {enc(root_ / "in/fifo"), 404, ""},
  };
  for (const auto& c : cases) {
    const AssetResponse resp = get(c.path);
    EXPECT_EQ(resp.status, c.status) << c.path;
    if (c.body) {
      EXPECT_EQ(body_of(resp), c.body) << c.path;
    }
    // Every answer, errors included, carries this origin header.
    ASSERT_NE(resp.header("Access-Control-Allow-Origin"), nullptr) << c.path;
    EXPECT_EQ(*resp.header("Access-Control-Allow-Origin"), "app://localhost");
    if (c.status != 200) {
      // A refused or missing file never comes with an open descriptor.
      EXPECT_FALSE(resp.file) << c.path;
    }
  }
}

TEST_F(AssetFiles, AnswersOnlyForLocalhostAndTellsTheTypeFromTheContent) {
  const auto ok = get(enc(root_ / "in/pic.dat"));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.content_type, "image/png");
  // Without a Range header, length covers the whole file.
  EXPECT_EQ(ok.length, kPng.size() + 4);
  // The host must be exactly "localhost". A suffix, a port or user information gets 403.
  for (const char* host : {"evil", "localhost.evil", "localhost:8080", "user@localhost"}) {
    EXPECT_EQ(get(enc(root_ / "in/pic.dat"), {}, host).status, 403) << host;
  }
}

TEST_F(AssetFiles, ServesRangesOfTheFile) {
  struct Case {
    const char* range;
    std::uint16_t status;
    const char* content_range;
    const char* body;
  };
  const Case cases[] = {
      {"bytes=0-3", 206, "bytes 0-3/10", "0123"},
      {"bytes=4-", 206, "bytes 4-9/10", "456789"},
      {"bytes=-3", 206, "bytes 7-9/10", "789"},
      {"bytes=8-100", 206, "bytes 8-9/10", "89"},
      {"bytes=-50", 206, "bytes 0-9/10", "0123456789"},
      {"bytes=9-9", 206, "bytes 9-9/10", "9"},
      {"bytes=10-", 416, "bytes */10", ""},
      {"bytes=-0", 416, "bytes */10", ""},
      {"bytes=5-2", 200, nullptr, "0123456789"},  // malformed ranges are ignored
      {"bytes=0-1,4-5", 200, nullptr, "0123456789"},
      {"items=0-3", 200, nullptr, "0123456789"},
      {"bytes=x-3", 200, nullptr, "0123456789"},
  };
  const std::string path = "/" + encode_uri_component((root_ / "in/a b%2f.txt").string());
  for (const auto& c : cases) {
    const auto resp = get(path, {{"Range", c.range}});
    EXPECT_EQ(resp.status, c.status) << c.range;
    const std::string* cr = resp.header("Content-Range");
    EXPECT_EQ(cr ? *cr : std::string(), c.content_range ? c.content_range : "") << c.range;
    EXPECT_EQ(body_of(resp), c.body) << c.range;
  }
  // For an empty file, every range is unsatisfiable, even one starting at 0.
  EXPECT_EQ(plan_range("bytes=0-", 0).kind, RangePlan::Kind::Unsatisfiable);
  EXPECT_EQ(plan_range("bytes=-5", 0).kind, RangePlan::Kind::Unsatisfiable);
}

TEST(AssetContentType, KnowsThePicturesAndMediaTheInterfaceShows) {
  struct Case {
    std::string head;
    const char* type;
  };
  using namespace std::string_literals;
  // The s-suffixed literals keep their embedded NUL bytes, which conversion from a plain character
  // array would cut off.
  const Case cases[] = {
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {std::string(kPng), "image/png"},
      {"GIF89a", "image/gif"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"II*\0"s, "image/tiff"},
      {"MM\0*"s, "image/tiff"},
      {"\0\0\0\x20"
       "ftypisom"s,
       "video/mp4"},
      {"\0\0\0\x14"
       "ftypqt  "s,
       "video/quicktime"},
      {"\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm", "video/webm"},
      {"\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x88matroska", "video/x-matroska"},
      {"RIFF\x10\0\0\0AVI LIST"s, "video/x-msvideo"},
      // The file commands' table: Ogg with Theora is a video, a BMP needs its DIB header.
      {"OggS\0\x02"s + std::string(22, '\0') + "\x80theora", "video/ogg"},
      {"OggS\0\x02"s + std::string(22, '\0') + "\x01vorbis", "audio/ogg"},
      {"BM\x36\x10\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s, "image/bmp"},
      {"BMW motor cycles"s, "application/octet-stream"},
      {"<svg>", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    // sniff_content_type takes unsigned bytes, so the string's chars are reinterpreted in place.
    const auto* p = reinterpret_cast<const unsigned char*>(c.head.data());
    EXPECT_EQ(sniff_content_type({p, c.head.size()}), c.type) << c.type;
  }
}

}  // namespace
}  // namespace framework::protocols
