/*
 * Checks that trim_white_space strips multi-byte UTF-8 white space as well as ASCII from both
 * ends, and that text made only of spaces becomes an empty string.
 */
#include "text/white_space.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceFromBothEnds) {
  const std::pair<const char*, const char*> cases[] = {
      {" AUTO ", "AUTO"},
      {"\t\xE3\x80\x80"
       "cpu\xC2\xA0\n",
       "cpu"},
      {"\xE2\x80\x8B"
       "cpu",
       "\xE2\x80\x8B"
       "cpu"},  // a zero-width space is no white space
      {"   ", ""},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(framework::trim_white_space(text), trimmed);
}

}  // namespace
