// The glob engine: whole-path and single-name matching, escapes.
#include "framework/core/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace framework {
namespace {

// One table row: whether the pattern matches the path as a whole.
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

// For names containing each special character and a backslash, the escaped pattern matches the
// name and unescape restores it; the last three checks show that the escaped forms stop acting as
// wildcards.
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

// matches_name compares a single label whole and case-sensitively: "main" matches neither "main2"
// nor "Main", while "main*" takes "main2".
TEST(GlobName, WindowLabelPatterns) {
  EXPECT_TRUE(glob::matches_name("main", "main"));
  EXPECT_FALSE(glob::matches_name("main", "main2"));
  EXPECT_FALSE(glob::matches_name("main", "Main"));
  EXPECT_TRUE(glob::matches_name("main*", "main2"));
}

}  // namespace
}  // namespace framework
