// The configuration that is compiled into the executable, and its parser's refusals.
#include "framework/config/app_config.h"

#include <gtest/gtest.h>

#include "framework/protocols/app_protocol.h"
#include "framework/protocols/content_policy.h"
#include "main/app_resources.h"

namespace fw = framework;

namespace {

// Resolves the embedded CSP lists for port 41234. The expected text shows asset and ipc sources
// expanded into their http and https forms, with the port carried by the loopback origins.
TEST(AppConfig, TheEmbeddedConfigurationRendersTheRunsPolicy) {
  auto config = fw::parse_app_config(app::config_json());
  // An ASSERT, so the dereferences below never run after a failed parse; the error text is
  // printed.
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(fw::protocols::ContentPolicy::from_lists(config->csp).resolve(41234).to_string(),
            "default-src 'self'; "
            "img-src 'self' asset: http://127.0.0.1:41234 asset: https://127.0.0.1:41234 blob: "
            "data:; "
            "style-src 'unsafe-inline' 'self'; "
            "connect-src 'self' ipc: http://ipc.localhost ipc: https://ipc.localhost; "
            "media-src 'self' asset: http://127.0.0.1:41234");
  // Exactly one window is required, which makes indexing [0] valid.
  ASSERT_EQ(config->windows.size(), 1u);
  const fw::WindowConfig& w = config->windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.background, (fw::Rgba{15, 23, 42, 255}));
  EXPECT_FALSE(w.devtools);
  EXPECT_FALSE(w.incognito);
  EXPECT_EQ(config->identifier, "com.vorthanex.app");
}

// Checks that the start page is among the embedded assets and that the icon's header says 32x32.
TEST(AppConfig, TheEmbeddedInterfaceHasAStartPageAndIconIsA32PixelPng) {
  EXPECT_TRUE(app::embedded_assets().get("/index.html"));
  const auto icon = app::window_icon_png();
  // 24 bytes reach past the IHDR width and height, so reading bytes 19 and 23 stays in range.
  ASSERT_GE(icon.size(), 24u);
  EXPECT_EQ(icon[0], 0x89);
  // IHDR width and height, big-endian at bytes 16..23.
  EXPECT_EQ(icon[19], 32);
  EXPECT_EQ(icon[23], 32);
}

// Every .js asset needs a script hash, and the start page's policy must list its scripts' hashes
// after script-src 'self'.
TEST(AppConfig, TheStartPageOfTheEmbeddedInterfaceAdmitsEveryScriptFile) {
  const auto& assets = app::embedded_assets();
  std::size_t scripts = 0;
  // A bool adds as 0 or 1, so this counts the .js entries.
  for (const auto& entry : assets.entries) scripts += entry.key.ends_with(".js");
  EXPECT_EQ(assets.script_hashes.size(), scripts);
  auto config = fw::parse_app_config(app::config_json());
  ASSERT_TRUE(config);
  const framework::protocols::AppProtocol protocol(
      assets, fw::protocols::ContentPolicy::from_lists(config->csp).resolve(std::nullopt));
  const auto page = protocol.handle({"app://localhost/", "/", "GET", {}});
  EXPECT_EQ(page.content_type, "text/html");
  const std::string* csp = page.header("Content-Security-Policy");
  ASSERT_NE(csp, nullptr);
  const auto script_src = csp->find("; script-src 'self'");
  ASSERT_NE(script_src, std::string::npos) << *csp;
  for (auto hash : assets.page_script_hashes("/index.html")) {
    // Searching from script_src requires each hash to appear after the start of that directive,
    // not elsewhere in the policy.
    EXPECT_NE(csp->find(hash, script_src), std::string::npos) << hash;
  }
}

// Each case damages a copy of the embedded document, reparses its dump and expects a refusal whose
// text names the damaged key or the problem.
TEST(AppConfig, RefusalsNameTheKey) {
  auto doc = fw::Json::parse(app::config_json());
  struct Case {
    std::function<void(fw::Json&)> damage;
    std::string expected;
  };
  const Case cases[] = {
      {[](fw::Json& d) { d.erase("identifier"); }, "identifier: missing"},
      {[](fw::Json& d) { d["windows"][0]["width"] = "wide"; }, "windows[0].width"},
      {[](fw::Json& d) { d["windows"][0]["backgroundColor"] = "#0f17"; },
       "windows[0].backgroundColor"},
      {[](fw::Json& d) { d["windows"][0]["backgroundColor"] = "#0f17zz"; },
       "windows[0].backgroundColor"},
      {[](fw::Json& d) { d["security"]["csp"][1] = fw::Json::array(); },
       "a directive without a name"},
      {[](fw::Json& d) { d["windows"] = 3; }, "windows: not a list"},
  };
  for (const Case& c : cases) {
    // A fresh copy per case, so damages never accumulate.
    fw::Json damaged = doc;
    c.damage(damaged);
    auto r = fw::parse_app_config(damaged.dump());
    ASSERT_FALSE(r) << c.expected;
    EXPECT_NE(r.error().find(c.expected), std::string::npos) << r.error();
  }
  // Text that is not JSON is refused as well.
  EXPECT_FALSE(fw::parse_app_config("{not json"));
}

// Accepts #RRGGBB (alpha 255) and #RRGGBBAA in either case. Refuses empty text, a missing '#',
// seven or five digits and non-hex digits.
TEST(AppConfig, Colours) {
  EXPECT_EQ(*fw::parse_color("#0F172A"), (fw::Rgba{15, 23, 42, 255}));
  EXPECT_EQ(*fw::parse_color("#0f172a80"), (fw::Rgba{15, 23, 42, 128}));
  for (const char* bad : {"", "0f172a", "#0f172", "#0f172a8", "#gg172a"}) {
    EXPECT_FALSE(fw::parse_color(bad)) << bad;
  }
}

}  // namespace
