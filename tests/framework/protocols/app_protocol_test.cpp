// The application protocol over the fixture table: key rules, fallbacks to the start page,
// content types and the page policy with its script hashes.
#include "framework/protocols/app_protocol.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/protocols/content_type.h"

namespace fixture {
const framework::protocols::EmbeddedAssets& assets();
}

namespace fp = framework::protocols;
namespace fs = std::filesystem;

namespace {

const fs::path kDist = FIXTURE_DIST;

std::string file(const std::string& key) {
  std::ifstream in(kDist / key.substr(1), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

fp::ContentPolicy policy() {
  return {{{"default-src", {"'self'"}}, {"style-src", {"'unsafe-inline'", "'self'"}}}};
}

fp::SchemeResponse get(const std::string& path) {
  const fp::AppProtocol protocol(fixture::assets(), policy());
  return protocol.handle({"app://localhost" + path, path, "GET", {}});
}

TEST(AppProtocol, PathsResolveToTheirKeyOrFallBackToTheStartPage) {
  struct Case {
    std::string path;
    std::string served;
  };
  const Case cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/style.css", "/assets/style.css"},
      {"/assets/style.css/", "/assets/style.css"},   // one trailing "/" is dropped
      {"/assets/same%2D1.js", "/assets/same-1.js"},  // percent-decoded once
      {"/page", "/page.html"},                       // key + ".html"
      {"/sub", "/sub/index.html"},                   // key + "/index.html"
      {"/sub/", "/sub/index.html"},
      {"/missing.js", "/index.html"},
      {"/Index.html", "/index.html"},  // case counts: not a key, answered by the fallback
      {"/favicon.ico", "/index.html"},
      {"/assets/style.css//", "/index.html"},  // only one "/" is dropped
      {"/assets%2fstyle.css", "/assets/style.css"},
      {"/assets/%2573ame-1.js", "/index.html"},  // double-encoded: decoded once only
      {"/logo.png%00", "/index.html"},
  };
  for (const Case& c : cases) {
    const auto r = get(c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(std::string(r.body.begin(), r.body.end()), file(c.served)) << c.path;
  }
}

TEST(AppProtocol, PagesCarryThePolicyWithScriptSourcesAndOtherFilesNone) {
  const auto page = get("/");
  const std::string* csp = page.header("content-security-policy");
  ASSERT_NE(csp, nullptr);
  std::string expected = "default-src 'self'; style-src 'unsafe-inline' 'self'; script-src 'self'";
  for (auto h : fixture::assets().page_script_hashes("/index.html")) {
    expected += " ";
    expected += h;
  }
  EXPECT_EQ(*csp, expected);

  // A page reached through a fallback is served under its own key's hashes.
  const auto sub = get("/sub");
  ASSERT_NE(sub.header("Content-Security-Policy"), nullptr);
  EXPECT_EQ(sub.header("Content-Security-Policy")->find(expected), std::string::npos);

  for (const char* other : {"/assets/main-a1.js", "/assets/style.css", "/logo.png"}) {
    EXPECT_EQ(get(other).header("Content-Security-Policy"), nullptr) << other;
  }
}

TEST(AppProtocol, ContentTypesOfServedFiles) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", "text/html"},
      {"/assets/main-a1.js", "text/javascript"},
      {"/scripts/crlf.js", "text/javascript"},
      {"/assets/style.css", "text/css"},
      {"/logo.png", "image/png"},
      {"/assets/font.ttf", "font/ttf"},
      {"/noext", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(get(path).content_type, type) << path;
}

TEST(AppProtocol, ATableWithoutAStartPageAnswers404) {
  const fp::EmbeddedAssets empty{};
  const fp::AppProtocol protocol(empty, policy());
  EXPECT_EQ(protocol.handle({"app://localhost/x", "/x", "GET", {}}).status, 404);
}

TEST(ContentType, SignatureBeatsExtensionExceptForScripts) {
  using namespace std::string_view_literals;
  const auto bytes = [](std::string_view s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  struct Case {
    const char* key;
    std::string_view content;
    const char* type;
  };
  const Case cases[] = {
      {"/a.png", "\xFF\xD8\xFF\xE0"sv, "image/jpeg"},  // JPEG bytes under .png
      {"/a.bin", "\x89PNG\r\n\x1a\n...."sv, "image/png"},
      {"/font", "OTTO...."sv, "font/otf"},
      {"/a.txt", "\xEF\xBB\xBF \n<!DOCTYPE html><p>"sv, "text/html"},
      {"/a.js", "<!doctype html>"sv, "text/javascript"},  // every .js is a script
      {"/A.MJS", "export {}"sv, "text/javascript"},
      {"/a.CSS", "body{}"sv, "text/css"},
      {"/a.svg", "<svg/>"sv, "image/svg+xml"},
      {"/a.woff2", "wOF2"sv, "font/woff2"},
      {"/dir.v2/file", "x"sv, "application/octet-stream"},  // a dot in a folder is no extension
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fp::content_type_for(c.key, bytes(c.content)), c.type) << c.key;
  }
}

// A navigation may also go to a blank page, but only a page under the application's own origin
// counts as one it served (the access rules grant service commands to those alone).
TEST(AppNavigation, OnlyTheApplicationsOwnOriginAndBlankPages) {
  struct Case {
    const char* uri;
    const char* dev_url;
    bool allowed;
    bool own_page;
  };
  const Case cases[] = {
      {"app://localhost/index.html", "", true, true},
      {"app://localhost", "", true, true},
      {"app://localhost/", "", true, true},
      {"about:blank", "", true, false},
      {"about:srcdoc", "", true, false},
      {"app://localhost.evil.example/", "", false, false},
      {"app://localhostx", "", false, false},
      {"app://other/index.html", "", false, false},
      {"https://example.com/", "", false, false},
      {"file:///etc/passwd", "", false, false},
      {"data:text/html,<p>x</p>", "", false, false},
      {"", "", false, false},
      {"http://localhost:3001/", "", false, false},  // no development server in this build
      {"http://localhost:3001/", "http://localhost:3001", true, true},
      {"http://localhost:3001/src/main.tsx", "http://localhost:3001/", true, true},
      {"http://localhost:30011/", "http://localhost:3001", false, false},
      {"http://localhost:3001/", "/", false, false},  // a development address of slashes only
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fp::is_app_navigation(c.uri, c.dev_url), c.allowed) << c.uri << " " << c.dev_url;
    EXPECT_EQ(fp::is_app_page(c.uri, c.dev_url), c.own_page) << c.uri << " " << c.dev_url;
  }
}

}  // namespace
