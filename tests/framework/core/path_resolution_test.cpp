// Path resolution over a real folder tree with links.
#include "framework/core/path_resolution.h"

#include <gtest/gtest.h>

#include <string>

#include "link_tree.h"

namespace framework {
namespace {

using PathResolution = LinkTree;

TEST_F(PathResolution, ResolvesDotsLinksAndMissingTails) {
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

}  // namespace
}  // namespace framework
