// Rendering the configured policy for one run, and the script sources a served page adds.
#include "framework/protocols/content_policy.h"

#include <gtest/gtest.h>

#include <string_view>

namespace fp = framework::protocols;

namespace {

// asset: and ipc: each appear twice, each time followed by a loopback placeholder that resolve
// fills in.
fp::ContentPolicy configured() {
  return {{
      {"default-src", {"'self'"}},
      {"img-src",
       {"'self'", "asset:", std::string(fp::kAssetLoopbackHttp),
        "asset:", std::string(fp::kAssetLoopbackHttps), "blob:", "data:"}},
      {"connect-src",
       {"'self'", "ipc:", std::string(fp::kIpcLoopbackHttp),
        "ipc:", std::string(fp::kIpcLoopbackHttps)}},
  }};
}

TEST(ContentPolicy, LoopbackOriginsAreRenderedForTheRun) {
  // The asset placeholders take the run's port, 43117, while the ipc placeholders render as a
  // fixed host with no port.
  EXPECT_EQ(configured().resolve(43117).to_string(),
            "default-src 'self'; "
            "img-src 'self' asset: http://127.0.0.1:43117 asset: https://127.0.0.1:43117 blob: "
            "data:; "
            "connect-src 'self' ipc: http://ipc.localhost ipc: https://ipc.localhost");
  // No asset server listening: its origin is not admitted at all.
  EXPECT_EQ(configured().resolve(std::nullopt).directives[1].sources,
            (std::vector<std::string>{"'self'", "asset:", "asset:", "blob:", "data:"}));
}

TEST(ContentPolicy, ScriptSourcesJoinOrCreateScriptSrcAndLeaveStylesAlone) {
  const std::string_view hashes[] = {"'sha256-a'", "'sha256-b'"};
  fp::ContentPolicy p{{{"style-src", {"'unsafe-inline'", "'self'"}}}};
  // With no script-src directive, one is appended at the end, starting with 'self' and followed by
  // the hashes in the order given.
  EXPECT_EQ(p.with_script_sources(hashes).to_string(),
            "style-src 'unsafe-inline' 'self'; script-src 'self' 'sha256-a' 'sha256-b'");
  EXPECT_EQ(p.with_script_sources({}).to_string(),
            "style-src 'unsafe-inline' 'self'; script-src 'self'");

  fp::ContentPolicy with_script{{{"script-src", {"'self'", "blob:"}}, {"img-src", {"data:"}}}};
  // An existing script-src keeps its place and its sources; the hashes are appended after them.
  EXPECT_EQ(with_script.with_script_sources(hashes).to_string(),
            "script-src 'self' blob: 'sha256-a' 'sha256-b'; img-src data:");
}

}  // namespace
