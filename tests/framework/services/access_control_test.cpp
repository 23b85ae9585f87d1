// The access tables of config/access.json as the dispatcher applies them, and their parser.
#include "framework/services/access_control.h"

#include <gtest/gtest.h>

#include "access_support.h"

namespace framework::services {
namespace {

using testing::AccessApp;

TEST(AccessRulesTable, GrantsExactlyTheListedCommandsToLocalPagesOfMain) {
  // The rules come from test support as the application's real table, so this test follows any
  // change to it.
  auto rules = testing::real_access_rules();
  AccessControl access(rules, std::filesystem::path("/data/app"));
  // Caller fields in order: window label, webview label, whether the page is local, and its URL.
  const Caller main{"main", "main", true, {}};
  const Caller other_window{"settings", "settings", true, {}};
  const Caller remote{"main", "main", false, "https://example.com/"};

  const char* granted[] = {"plugin:dialog|open",
                           "plugin:dialog|save",
                           "plugin:fs|read_dir",
                           "plugin:fs|exists",
                           "plugin:fs|mkdir",
                           "plugin:fs|read_file",
                           "plugin:fs|read_text_file",
                           "plugin:event|listen",
                           "plugin:event|unlisten",
                           "plugin:event|emit_to",
                           "plugin:window|internal_toggle_maximize",
                           "plugin:os|platform",
                           "plugin:app|version"};
  for (const char* id : granted) {
    EXPECT_EQ(access.check(id, main), std::nullopt) << id;
    // The refusal text is exact and names the command, with the same wording for a wrong window
    // and for a remote page.
    EXPECT_EQ(access.check(id, other_window), "Command " + std::string(id) + " not allowed by ACL")
        << id;
    EXPECT_EQ(access.check(id, remote), "Command " + std::string(id) + " not allowed by ACL") << id;
  }
  // Matching is exact: a change of case, a trailing space, or a plugin name without a command is
  // refused.
  const char* refused[] = {"plugin:fs|write_file", "plugin:fs|remove",
                           "plugin:fs|rename",     "plugin:fs|stat",
                           "plugin:fs|watch",      "plugin:window|set_title",
                           "plugin:window|close",  "plugin:webview|create_webview",
                           "plugin:image|new",     "plugin:window-state|save_window_state",
                           "plugin:shell|execute", "plugin:fs|READ_DIR",
                           "plugin:fs|read_dir ",  "plugin:dialog"};
  for (const char* id : refused) {
    EXPECT_EQ(access.check(id, main), "Command " + std::string(id) + " not allowed by ACL") << id;
  }
}

TEST(AccessRulesTable, DispatcherRefusesBeforeTheServiceRunsAndLetsOwnCommandsThrough) {
  AccessApp t;
  bool ran = false;
  // The flag shows whether the service body ran at all once access is refused.
  t.dispatcher().register_service("webview", [&](Invocation& inv, const std::string&) {
    ran = true;
    inv.reply.resolve(nullptr);
  });
  auto r = t.invoke("plugin:webview|create_webview", Json::object());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Command plugin:webview|create_webview not allowed by ACL");
  EXPECT_FALSE(ran);

  // write_file is refused even for a path inside the app data directory, since it is not granted.
  auto w = t.invoke("plugin:fs|write_file", Json{{"path", t.app_data_dir().string() + "/x"}});
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error(), "Command plugin:fs|write_file not allowed by ACL");

  // The back end's own commands need no grant: they reach the command table.
  auto unknown = t.invoke("no_such_command", Json::object());
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Command no_such_command not found");

  // A page that the application did not serve gets no service command.
  t.access().set_caller_resolver([](const Invocation& inv) {
    return Caller{inv.window_label, inv.window_label, false, "https://x.test/"};
  });
  auto remote = t.invoke("plugin:fs|read_dir", Json{{"path", t.app_data_dir().string()}});
  ASSERT_FALSE(remote);
  // read_dir, granted to local pages, is now refused.
  EXPECT_EQ(remote.error(), "Command plugin:fs|read_dir not allowed by ACL");
  auto own = t.invoke("no_such_command", Json::object());
  ASSERT_FALSE(own);
  // Own commands skip the access check even for a remote caller, so the error is "not found", not
  // an ACL refusal.
  EXPECT_EQ(own.error(), "Command no_such_command not found");
}

TEST(AccessRulesTable, DenialsWinAndRemoteGrantsNeedAMatchingUrl) {
  auto rules = parse_access_rules(R"({
    "allowedCommands": {
      "plugin:fs|read_dir": [{"context": "local", "windows": ["main"]}],
      "plugin:fs|exists": [{"context": "remote", "urls": ["https://ok.test/*"], "windows": ["main"]}],
      "plugin:fs|mkdir": [{"context": "local", "webviews": ["view*"]}]
    },
    "deniedCommands": {"plugin:fs|read_dir": [{"context": "local", "windows": ["main"]}]}
  })");
  ASSERT_TRUE(rules) << rules.error();
  AccessControl access(*rules, std::nullopt);
  // check returns the refusal text when refused and nullopt when allowed. A denial for the same
  // command and context outweighs the grant.
  EXPECT_TRUE(access.check("plugin:fs|read_dir", {"main", "main", true, {}}));
  // A remote grant applies only when the page URL matches one of its URL patterns.
  EXPECT_FALSE(access.check("plugin:fs|exists", {"main", "main", false, "https://ok.test/page"}));
  EXPECT_TRUE(access.check("plugin:fs|exists", {"main", "main", false, "https://evil.test/page"}));
  // A local caller does not match a grant whose context is remote.
  EXPECT_TRUE(access.check("plugin:fs|exists", {"main", "main", true, {}}));
  // The webview pattern "view*" matches "view-2" even though the window is not named in the rule.
  EXPECT_FALSE(access.check("plugin:fs|mkdir", {"other", "view-2", true, {}}));
}

TEST(AccessRulesParser, RejectsMalformedTablesNamingThePlace) {
  struct Case {
    const char* json;
    const char* mentions;
  };
  // Each case is malformed in exactly one place, and the error must name that place.
  const Case cases[] = {
      {"[]", "not a JSON object"},
      {R"({"ownCommandsNeedGrants": true})", "ownCommandsNeedGrants"},
      {R"({"allowedCommands": {"fs|read_dir": []}})", "fs|read_dir"},
      {R"({"allowedCommands": {"plugin:fs|read_dir": [{"context": "elsewhere"}]}})", "context"},
      {R"({"allowedCommands": {"plugin:fs|read_dir": [{"context": "local", "scope": 9}]}})",
       "scope record 9"},
      {R"({"scopes": {"x": {}}})", "\"x\""},
      {R"({"globalScopes": {"fs": {"allow": [{"path": "relative/**"}]}}})", "relative/**"},
      {R"({"globalScopes": {"fs": {"allow": [{"path": "$HOME/**"}]}}})", "$HOME/**"},
      {R"({"assetProtocolScope": {"allow": ["$APPDATAX/**"]}})", "$APPDATAX/**"},
  };
  // Parsing must fail outright; an error that does not mention the place fails the test.
  for (const auto& c : cases) {
    auto r = parse_access_rules(c.json);
    ASSERT_FALSE(r) << c.json;
    EXPECT_NE(r.error().find(c.mentions), std::string::npos) << r.error();
  }
}

}  // namespace
}  // namespace framework::services
