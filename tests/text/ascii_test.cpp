// ASCII case and hexadecimal digits: only the 52 letters fold, whatever the byte's sign, so a
// Latin-1 or UTF-8 byte in a header name or file extension never matches another.
#include "text/ascii.h"

#include <gtest/gtest.h>

namespace {

namespace fw = framework;

TEST(Ascii, OnlyTheAsciiLettersChangeCase) {
  struct Case {
    char in, lower, upper;
    int hex;
  };
  const Case cases[] = {
      {'A', 'a', 'A', 10},          {'F', 'f', 'F', 15},          {'G', 'g', 'G', -1},
      {'Z', 'z', 'Z', -1},          {'a', 'a', 'A', 10},          {'f', 'f', 'F', 15},
      {'g', 'g', 'G', -1},          {'z', 'z', 'Z', -1},          {'0', '0', '0', 0},
      {'9', '9', '9', 9},           {'@', '@', '@', -1},          {'[', '[', '[', -1},
      {'`', '`', '`', -1},          {'{', '{', '{', -1},          {'/', '/', '/', -1},
      {':', ':', ':', -1},          {'\0', '\0', '\0', -1},       {'\x7F', '\x7F', '\x7F', -1},
      {'\x80', '\x80', '\x80', -1}, {'\xC0', '\xC0', '\xC0', -1},  // Latin-1 capital A grave
      {'\xE0', '\xE0', '\xE0', -1}, {'\xFF', '\xFF', '\xFF', -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.in)));
    EXPECT_EQ(fw::ascii_lower(c.in), c.lower);
    EXPECT_EQ(fw::ascii_upper(c.in), c.upper);
    EXPECT_EQ(fw::is_ascii_alpha(c.in), c.lower != c.upper);
    EXPECT_EQ(fw::hex_digit_value(c.in), c.hex);
  }
  EXPECT_EQ(fw::ascii_lower("Content-TYPE \xC3\x89t\xC3\xA9.MP4"),
            "content-type \xC3\x89t\xC3\xA9.mp4");
}

TEST(Ascii, OnlyTheSixAsciiSpacesAreSpace) {
  const std::string_view spaces = " \t\n\v\f\r";
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    SCOPED_TRACE(b);
    EXPECT_EQ(fw::is_ascii_space(c), spaces.find(c) != std::string_view::npos);
  }
}

TEST(Ascii, CaseInsensitiveComparisonAndPrefix) {
  struct Case {
    const char* a;
    const char* b;
    bool equal, prefix;  // a == b, a starts with b
  };
  const Case cases[] = {
      {"Content-Length", "content-length", true, true},
      {"RANGE", "range", true, true},
      {"", "", true, true},
      {"Range", "Rang", false, true},
      {"Rang", "Range", false, false},
      {"bytes=0-", "BYTES=", false, true},
      {"\xC0", "\xE0", false, false},  // a Latin-1 case pair is two different bytes
      {"[", "{", false, false},        // one past Z against one past z
      {"@", "`", false, false},        // one before A against one before a
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(fw::ascii_iequals(c.a, c.b), c.equal);
    EXPECT_EQ(fw::ascii_iequals(c.b, c.a), c.equal);
    EXPECT_EQ(fw::ascii_istarts_with(c.a, c.b), c.prefix);
  }
}

}  // namespace
