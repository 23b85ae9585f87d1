// Path scopes: the glob matcher, path resolution and the allow/deny decision over a real
// folder tree with links.
#include "framework/core/scope.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_app.h"

namespace framework {
namespace {

namespace fs = std::filesystem;

struct MatchCase {
  const char* pattern;
  const char* path;
  bool expected;
};

class GlobMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(GlobMatch, MatchesWholePathsComponentByComponent) {
  const auto& c = GetParam();
  EXPECT_EQ(glob::matches(c.pattern, c.path), c.expected) << c.pattern << " vs " << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Table, GlobMatch,
    ::testing::Values(
        // "**": any number of components, none included.
        MatchCase{"/data/app/**", "/data/app", true},
        MatchCase{"/data/app/**", "/data/app/assets/a/b.jpg", true},
        MatchCase{"/data/app/**", "/data/application", false},
        MatchCase{"/data/**/x.jpg", "/data/x.jpg", true},
        MatchCase{"/data/**/x.jpg", "/data/a/b/x.jpg", true},
        MatchCase{"/data/**/x.jpg", "/data/a/b/y.jpg", false},
        // "*": exactly one component, never across "/".
        MatchCase{"/data/app/*", "/data/app/a.jpg", true},
        MatchCase{"/data/app/*", "/data/app/assets/a.jpg", false},
        MatchCase{"/data/app/*", "/data/app", false}, MatchCase{"/data/a*", "/data/ab/c", false},
        MatchCase{"/data/*.jpg", "/data/x.jpg", true},
        MatchCase{"/data/*.jpg", "/data/x.jpg.png", false},
        MatchCase{"/data/*", "/data/.hidden", true},
        // "?" takes one character, also a multi-byte one; sets.
        MatchCase{"/data/?.jpg", "/data/\xC3\xA9.jpg", true},
        MatchCase{"/data/?.jpg", "/data/ab.jpg", false},
        MatchCase{"/data/[ab].jpg", "/data/b.jpg", true},
        MatchCase{"/data/[!ab].jpg", "/data/b.jpg", false},
        MatchCase{"/data/[a-c]x", "/data/bx", true}, MatchCase{"/data/[a", "/data/[a", true},
        // Escapes, and separators that do not count.
        MatchCase{"/data/img\\[1\\].jpg", "/data/img[1].jpg", true},
        MatchCase{"/data/img\\[1\\].jpg", "/data/img1.jpg", false},
        MatchCase{"/data/img[1].jpg", "/data/img1.jpg", true},
        MatchCase{"/data/\\*", "/data/x", false}, MatchCase{"/data/*", "/data/x/", true},
        MatchCase{"/data//app/*", "/data/app//x", true}, MatchCase{"data/*", "data/x", false}));

TEST(GlobEscape, AnEscapedNameMatchesOnlyItself) {
  for (const std::string name :
       {"/p/img[1].jpg", "/p/*", "/p/**", "/p/a?b", "/p/back\\slash", "/p/[!x]"}) {
    const std::string pattern = glob::escape(name);
    EXPECT_TRUE(glob::matches(pattern, name)) << name;
    EXPECT_EQ(glob::unescape(pattern), name);
  }
  EXPECT_FALSE(glob::matches(glob::escape("/p/*"), "/p/other"));
  EXPECT_FALSE(glob::matches(glob::escape("/p/**"), "/p/a/b"));
  EXPECT_FALSE(glob::matches(glob::escape("/p/a?b"), "/p/axb"));
}

TEST(GlobName, WindowLabelPatterns) {
  EXPECT_TRUE(glob::matches_name("main", "main"));
  EXPECT_FALSE(glob::matches_name("main", "main2"));
  EXPECT_FALSE(glob::matches_name("main", "Main"));
  EXPECT_TRUE(glob::matches_name("main*", "main2"));
}

// A tree with a link that leaves it and a linked folder:
//   root/in/           a folder inside the scope
//   root/in/out     -> root/outside     (leaves the scope)
//   root/in/loop    -> root/in/loop
//   root/linked     -> root/real
//   root/outside/secret.jpg, root/real/pic.jpg, root/real/sub/deep/pic.jpg
class ScopeTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::make_temp_dir("vorthanex-scope");
    root_ = fs::canonical(root_);
    fs::create_directories(root_ / "in/sub");
    fs::create_directories(root_ / "outside");
    fs::create_directories(root_ / "real/sub/deep");
    fs::create_directory_symlink(root_ / "outside", root_ / "in/out");
    fs::create_symlink(root_ / "in/loop", root_ / "in/loop");
    fs::create_directory_symlink("real", root_ / "linked");  // relative target
    for (const char* f : {"outside/secret.jpg", "real/pic.jpg", "real/sub/deep/pic.jpg", "in/a.jpg",
                          "in/img[1].jpg", "in/img1.jpg", "in/sub/b.jpg"}) {
      std::ofstream(root_ / f) << "x";
    }
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string at(const std::string& rel) const { return (root_ / rel).string(); }

  fs::path root_;
};

TEST_F(ScopeTree, ResolvesDotsLinksAndMissingTails) {
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {at("in/./sub/../a.jpg"), at("in/a.jpg")},
      {at("in//sub/"), at("in/sub")},
      {at("in/out/secret.jpg"), at("outside/secret.jpg")},
      {at("linked/pic.jpg"), at("real/pic.jpg")},
      {at("in/new/file.txt"), at("in/new/file.txt")},
      // A ".." below a missing folder climbs back into resolution, so a link met there counts.
      {at("in/missing/../out/x"), at("outside/x")},
      {at("in/out/../a.jpg"), at("a.jpg")},  // ".." after a link leaves the link's target
      {"/", "/"},
      {"/..", "/"},
  };
  for (const auto& c : cases) {
    auto r = resolve_path(c.path);
    ASSERT_TRUE(r) << c.path << ": " << r.error();
    EXPECT_EQ(*r, c.expected) << c.path;
  }
  EXPECT_FALSE(resolve_path("relative/a.jpg"));
  EXPECT_FALSE(resolve_path(""));
  EXPECT_FALSE(resolve_path(std::string(at("in/a.jpg")) + std::string("\0/x", 3)));
  auto loop = resolve_path(at("in/loop/x"));
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error(), "Too many levels of symbolic links");
}

TEST_F(ScopeTree, FolderGrantsDirectEntriesOrEverythingBelow) {
  PathScope flat;
  ASSERT_TRUE(flat.allow_directory(root_ / "in", false));
  PathScope deep;
  ASSERT_TRUE(deep.allow_directory(root_ / "in", true));
  struct Case {
    std::string path;
    bool flat, deep;
  };
  const Case cases[] = {
      {at("in"), true, true},
      {at("in/"), true, true},
      {at("in/a.jpg"), true, true},
      {at("in/sub"), true, true},
      {at("in/sub/b.jpg"), false, true},
      {at("in/sub/../a.jpg"), true, true},
      {at("in/../outside/secret.jpg"), false, false},
      {at("in/out/secret.jpg"), false, false},  // a link inside that points outside is outside
      {at("in/out"), false, false},
      {at("in/not-yet.txt"), true, true},  // the deepest existing parent decides
      {at("in/out/not-yet.txt"), false, false},
      {at("in/loop"), false, false},
      {at("inner"), false, false},
      {"in/a.jpg", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(flat.is_allowed(c.path), c.flat) << "flat " << c.path;
    EXPECT_EQ(deep.is_allowed(c.path), c.deep) << "deep " << c.path;
  }
}

TEST_F(ScopeTree, PathsUnderALinkedFolderStillMatch) {
  PathScope scope;
  ASSERT_TRUE(scope.allow_file(root_ / "linked/pic.jpg"));
  EXPECT_TRUE(scope.is_allowed(root_ / "linked/pic.jpg"));
  EXPECT_TRUE(scope.is_allowed(root_ / "real/pic.jpg"));
  EXPECT_FALSE(scope.is_allowed(root_ / "linked/sub/deep/pic.jpg"));

  PathScope tree;  // a configured pattern whose folder is reached through a link
  ASSERT_TRUE(tree.allow_pattern(at("linked") + "/**"));
  EXPECT_TRUE(tree.is_allowed(root_ / "linked/sub/deep/pic.jpg"));
  EXPECT_TRUE(tree.is_allowed(root_ / "real/sub/deep/pic.jpg"));
  EXPECT_FALSE(tree.is_allowed(root_ / "outside/secret.jpg"));
}

TEST_F(ScopeTree, WidenedNamesAreLiteral) {
  PathScope scope;
  ASSERT_TRUE(scope.allow_file(root_ / "in/img[1].jpg"));
  EXPECT_TRUE(scope.is_allowed(root_ / "in/img[1].jpg"));
  EXPECT_FALSE(scope.is_allowed(root_ / "in/img1.jpg"));

  fs::create_directory(root_ / "**");
  std::ofstream(root_ / "**/x") << "x";
  PathScope star;
  ASSERT_TRUE(star.allow_directory(root_ / "**", false));
  EXPECT_TRUE(star.is_allowed(root_ / "**/x"));
  EXPECT_FALSE(star.is_allowed(root_ / "in/a.jpg"));
  EXPECT_FALSE(star.is_allowed(root_ / "in/sub/b.jpg"));
}

TEST_F(ScopeTree, DenyWinsOverAllow) {
  PathScope scope;
  ASSERT_TRUE(scope.allow_pattern(at("**")));
  ASSERT_TRUE(scope.deny_pattern(at("in/sub/**")));
  EXPECT_TRUE(scope.is_allowed(root_ / "in/a.jpg"));
  EXPECT_FALSE(scope.is_allowed(root_ / "in/sub/b.jpg"));
  EXPECT_FALSE(scope.is_allowed(root_ / "in/sub"));
  EXPECT_FALSE(scope.allow_pattern("relative/**"));
}

}  // namespace
}  // namespace framework
