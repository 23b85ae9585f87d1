// Percent-encoding: which bytes each set keeps, and a decoding that undoes exactly one layer.
#include "text/percent_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

namespace fw = framework;

TEST(PercentEncoding, EncodesEveryByteOutsideItsSet) {
  struct Case {
    std::string in, component, path;  // encode_uri_component, and the set of a file URI's path
  };
  const Case cases[] = {
      {"/home/a b.png", "%2Fhome%2Fa%20b.png", "/home/a%20b.png"},
      {"Az09-_.~", "Az09-_.~", "Az09-_.~"},
      {"!*'()", "!*'()", "%21%2A%27%28%29"},
      {"%\\\"#?&=+", "%25%5C%22%23%3F%26%3D%2B", "%25%5C%22%23%3F%26%3D%2B"},
      {"\xC3\xA9\x7F", "%C3%A9%7F", "%C3%A9%7F"},  // UTF-8 and DEL, upper-case hex
      {std::string("a\0b", 3), "a%00b", "a%00b"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(fw::encode_uri_component(c.in), c.component);
    EXPECT_EQ(fw::percent_encode(c.in, "-._~/"), c.path);
    EXPECT_EQ(fw::percent_decode(c.component), c.in);
  }
}

TEST(PercentEncoding, DecodesValidEscapesOnce) {
  const std::pair<const char*, std::string> cases[] = {
      {"/a%20b", "/a b"}, {"/%41%42", "/AB"}, {"%2f%5C", "/\\"},
      {"/%zz", "/%zz"},   {"/x%4", "/x%4"},   {"/x%", "/x%"},
      {"/%252f", "/%2f"}, {"%%41", "%A"},     {"/%00", std::string("/\0", 2)},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(fw::percent_decode(in), out) << in;
}

}  // namespace
