// Path scopes: the allow/deny decision over a real folder tree with links.
#include "framework/core/scope.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "link_tree.h"

namespace framework {
namespace {

namespace fs = std::filesystem;

using ScopeTree = LinkTree;

// allow_directory with false grants the folder and its direct entries; with true it grants
// everything below. Paths are resolved first, so dots and links decide by where they land. A
// missing file is judged by its deepest existing parent, and a looping link and a relative path
// are refused.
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

// A file granted through a linked folder matches at its resolved place, so the real path is
// allowed too, while a deeper path under the same link is not.
TEST_F(ScopeTree, PathsUnderALinkedFolderStillMatch) {
  PathScope scope;
  ASSERT_TRUE(scope.allow_file(root_ / "linked/pic.jpg"));
  EXPECT_TRUE(scope.is_allowed(root_ / "linked/pic.jpg"));
  EXPECT_TRUE(scope.is_allowed(root_ / "real/pic.jpg"));
  EXPECT_FALSE(scope.is_allowed(root_ / "linked/sub/deep/pic.jpg"));

  // The pattern's folder part is resolved through the link as well, so "**" below it covers the
  // real tree but not a sibling folder.
  PathScope tree;  // a configured pattern whose folder is reached through a link
  ASSERT_TRUE(tree.allow_pattern(at("linked") + "/**"));
  EXPECT_TRUE(tree.is_allowed(root_ / "linked/sub/deep/pic.jpg"));
  EXPECT_TRUE(tree.is_allowed(root_ / "real/sub/deep/pic.jpg"));
  EXPECT_FALSE(tree.is_allowed(root_ / "outside/secret.jpg"));
}

// Names given to allow_file and allow_directory match literally. The brackets form no character
// class, so img1.jpg stays out, and a folder actually named "**" grants only its own entries.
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
