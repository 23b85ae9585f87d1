// The file-system service through the dispatcher with the real access rules: its commands,
// its path rule and how each kind of widening opens it.
#include "framework/services/fs_service.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "access_support.h"

namespace framework::services {
namespace {

namespace fs = std::filesystem;
using testing::AccessApp;
using testing::write_file;

// Collects the "name" of each entry and sorts them, so comparisons do not depend on the order in
// which the listing returns entries.
std::vector<std::string> names_of(const Json& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e["name"].get<std::string>());
  std::sort(out.begin(), out.end());
  return out;
}

// Lays out files inside the application data folder and one under home outside it. Then it drives
// each command through invoke, checking both results and exact error texts.
TEST(FsService, ReadsWithinTheApplicationDataDirectoryOnly) {
  AccessApp t;
  const auto data = t.app_data_dir();
  write_file(data / "assets/thumb.jpg", "jpeg");
  // The é is stored as two UTF-8 bytes, and read_text_file must hand them back unchanged.
  write_file(data / "notes.txt", "h\xC3\xA9llo");
  write_file(data / "cut\xE2\x82.txt", "");  // a name cut inside a character
  write_file(t.home() / "outside/secret.txt", "secret");

  auto listing = t.invoke("plugin:fs|read_dir", Json{{"path", data.string()}});
  ASSERT_TRUE(listing) << listing.error();
  // An ill-formed sequence shows as one U+FFFD, as the page's own decoder would show it.
  EXPECT_EQ(names_of(*listing),
            (std::vector<std::string>{"assets", "cut\xEF\xBF\xBD.txt", "notes.txt"}));
  // Only "assets" is a directory here, and nothing is a link yet, since the escaping link is made
  // further down.
  for (const auto& e : *listing) {
    const bool dir = e["name"] == "assets";
    EXPECT_EQ(e["isDirectory"], dir);
    EXPECT_EQ(e["isFile"], !dir);
    EXPECT_EQ(e["isSymlink"], false);
  }
  // The same folder with a trailing slash must still pass the path rule.
  auto trailing = t.invoke("plugin:fs|read_dir", Json{{"path", data.string() + "/"}});
  EXPECT_TRUE(trailing) << trailing.error();

  auto text = t.invoke("plugin:fs|read_text_file", Json{{"path", (data / "notes.txt").string()}});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "h\xC3\xA9llo");
  auto bytes =
      t.invoke("plugin:fs|read_file", Json{{"path", (data / "assets/thumb.jpg").string()}});
  ASSERT_TRUE(bytes) << bytes.error();
  // read_file returns the content as a JSON array with one number per byte, here the ASCII codes
  // of "jpeg".
  EXPECT_EQ(*bytes, Json::parse("[106, 112, 101, 103]"));
  EXPECT_EQ(t.invoke("plugin:fs|exists", Json{{"path", (data / "assets/thumb.jpg").string()}}),
            Json(true));
  // exists answers false for a missing file inside the scope rather than failing.
  EXPECT_EQ(t.invoke("plugin:fs|exists", Json{{"path", (data / "assets/none.jpg").string()}}),
            Json(false));
  ASSERT_TRUE(
      t.invoke("plugin:fs|mkdir", Json{{"path", (data / "a/b").string()}, {"recursive", true}}));
  EXPECT_TRUE(fs::is_directory(data / "a/b"));
  // Without "recursive", making a folder that already exists fails with the system's text.
  auto again = t.invoke("plugin:fs|mkdir", Json{{"path", (data / "a").string()}});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "File exists");

  // Outside, the path as given is named; so is a ".." that climbs out and a link that leads out.
  fs::create_directory_symlink(t.home() / "outside", data / "assets/escape");
  // Each path here must be refused: the outside folder and file named directly, a ".." climb, a
  // read and a new folder through the symlink, a relative path, and a valid path with a NUL
  // appended.
  const std::string outside_paths[] = {
      (t.home() / "outside").string(),
      (t.home() / "outside/secret.txt").string(),
      data.string() + "/../../../outside/secret.txt",
      (data / "assets/escape/secret.txt").string(),
      (data / "assets/escape/new-folder").string(),
      "assets/thumb.jpg",
      std::string((data / "notes.txt").string()) + std::string("\0", 1),
  };
  // Every command is tried on every path, so the rule holds for listing, reading, probing and
  // creating alike.
  for (const auto& p : outside_paths) {
    for (const std::string cmd : {"plugin:fs|read_dir", "plugin:fs|read_text_file",
                                  "plugin:fs|exists", "plugin:fs|mkdir"}) {
      auto r = t.invoke(cmd, Json{{"path", p}});
      ASSERT_FALSE(r) << cmd << " " << p;
      // No file name holds a NUL: such a path is refused as an argument, before any check.
      const bool nul = p.find('\0') != std::string::npos;
      // The forbidden text echoes the path exactly as passed, not any resolved form of it.
      EXPECT_EQ(r.error(),
                nul ? "invalid args `path` for command `" + cmd +
                          "`: the path holds a NUL character, which no file name can hold"
                    : "forbidden path: " + p)
          << cmd;
    }
  }
  // mkdir through the symlink must have left nothing on disk outside the scope.
  EXPECT_FALSE(fs::exists(t.home() / "outside/new-folder"));
}

TEST(FsService, FailuresCarryTheSystemTextAndUnprovidedCommandsSaySo) {
  AccessApp t;
  const auto data = t.app_data_dir();
  // 0xFF never occurs in UTF-8, so read_text_file must reject this file, and read_dir must reject
  // it as a non-directory.
  write_file(data / "bad.txt", "\xFF\xFE");
  struct Case {
    const char* command;
    fs::path path;
    const char* error;
  };
  // Each case pairs a command and path with the exact failure text. mkdir of x/y without
  // "recursive" fails because x is missing. The last command has no handler here and reports that.
  const Case cases[] = {
      {"plugin:fs|read_dir", data / "missing", "No such file or directory"},
      {"plugin:fs|read_dir", data / "bad.txt", "Not a directory"},
      {"plugin:fs|read_text_file", data / "assets", "Is a directory"},
      {"plugin:fs|read_text_file", data / "bad.txt", "stream did not contain valid UTF-8"},
      {"plugin:fs|read_file", data / "missing", "No such file or directory"},
      {"plugin:fs|mkdir", data / "x/y", "No such file or directory"},
      {"plugin:fs|read_text_file_lines", data / "bad.txt",
       "Command plugin:fs|read_text_file_lines is not provided by this platform"},
  };
  for (const auto& c : cases) {
    auto r = t.invoke(c.command, Json{{"path", c.path.string()}});
    ASSERT_FALSE(r) << c.command << " " << c.path;
    EXPECT_EQ(r.error(), c.error) << c.command << " " << c.path;
  }
  // An argument object without "path" is refused before any path check, with a message naming the
  // argument and the command.
  auto no_path = t.invoke("plugin:fs|read_dir", Json::object());
  ASSERT_FALSE(no_path);
  EXPECT_TRUE(no_path.error().starts_with("invalid args `path` for command `plugin:fs|read_dir`"))
      << no_path.error();
}

// What each run-time widening opens, in the file-system service and in the asset scope. The
// tree: F/a.jpg, F/sub/b.jpg, F/sub/deeper/c.jpg, and G/z.jpg that nothing picks.
TEST(ScopeWidening, EachUserChoiceOpensWhatTheRulesSay) {
  // One flag per probed path. A case holds one Reach for the file-system scope and one for the
  // asset scope.
  struct Reach {
    bool f, a, sub, b, c;  // F, F/a.jpg, F/sub, F/sub/b.jpg, F/sub/deeper/c.jpg
  };
  struct Case {
    const char* event;
    std::function<void(const AppHandle&, const fs::path&)> widen;
    Reach fs_scope;
    Reach asset_scope;
  };
  // A non-recursive folder open reaches the folder and its direct children in the file-system
  // scope, but the whole tree in the asset scope. A saved or dropped file opens only itself, and a
  // dropped folder opens everything below it.
  const Case cases[] = {
      {"nothing",
       [](const AppHandle&, const fs::path&) {},
       {false, false, false, false, false},
       {false, false, false, false, false}},
      {"open file F/a.jpg",
       [](const AppHandle& app, const fs::path& f) {
         widen_for_opened_files(app, {(f / "a.jpg").string()});
       },
       {false, true, false, false, false},
       {false, true, false, false, false}},
      {"open folder F",
       [](const AppHandle& app, const fs::path& f) {
         widen_for_opened_folders(app, {f.string()}, false);
       },
       {true, true, true, false, false},
       {true, true, true, true, true}},
      {"open folder F recursively",
       [](const AppHandle& app, const fs::path& f) {
         widen_for_opened_folders(app, {f.string()}, true);
       },
       {true, true, true, true, true},
       {true, true, true, true, true}},
      {"save F/sub/b.jpg",
       [](const AppHandle& app, const fs::path& f) {
         widen_for_saved_path(app, (f / "sub/b.jpg").string());
       },
       {false, false, false, true, false},
       {false, false, false, true, false}},
      {"drop folder F",
       [](const AppHandle& app, const fs::path& f) { widen_for_dropped_paths(app, {f.string()}); },
       {true, true, true, true, true},
       {true, true, true, true, true}},
      {"drop file F/sub/b.jpg",
       [](const AppHandle& app, const fs::path& f) {
         widen_for_dropped_paths(app, {(f / "sub/b.jpg").string()});
       },
       {false, false, false, true, false},
       {false, false, false, true, false}},
  };
  // Every case builds a fresh app and tree, so a widening from an earlier case cannot carry over.
  for (const auto& c : cases) {
    AccessApp t;
    const fs::path f = t.home() / "Pictures/F";
    for (const char* name : {"a.jpg", "sub/b.jpg", "sub/deeper/c.jpg"}) write_file(f / name);
    write_file(t.home() / "Pictures/G/z.jpg");
    c.widen(t.app(), f);

    // Pairs each path with a pointer to its flag in Reach, so one loop checks both scopes against
    // the case.
    const std::pair<fs::path, bool Reach::*> probes[] = {{f, &Reach::f},
                                                         {f / "a.jpg", &Reach::a},
                                                         {f / "sub", &Reach::sub},
                                                         {f / "sub/b.jpg", &Reach::b},
                                                         {f / "sub/deeper/c.jpg", &Reach::c}};
    for (const auto& [path, member] : probes) {
      // Folders are probed with read_dir and files with read_file, so a failure reflects the scope
      // and not the kind of path.
      const char* cmd = fs::is_directory(path) ? "plugin:fs|read_dir" : "plugin:fs|read_file";
      auto r = t.invoke(cmd, Json{{"path", path.string()}});
      EXPECT_EQ(r.has_value(), c.fs_scope.*member)
          << c.event << ": fs " << path << (r ? "" : " " + r.error());
      EXPECT_EQ(t.app().state<AssetScope>().is_allowed(path), c.asset_scope.*member)
          << c.event << ": asset " << path;
    }
    // G lies outside every widening, so both scopes must still refuse it.
    EXPECT_FALSE(
        t.invoke("plugin:fs|read_file", Json{{"path", (t.home() / "Pictures/G/z.jpg").string()}}))
        << c.event;
    EXPECT_FALSE(t.app().state<AssetScope>().is_allowed(t.home() / "Pictures/G/z.jpg")) << c.event;
  }
}

}  // namespace
}  // namespace framework::services
