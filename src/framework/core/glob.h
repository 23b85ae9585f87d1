#pragma once
// Glob patterns over absolute paths and over single names, matched component by component (never
// across "/"):
//   "**"  a whole component: any number of components, none included;
//   "*"   any run of characters inside one component ("*" alone is exactly one component);
//   "?"   one character; "[abc]", "[a-z]", "[!abc]" one character of (not of) a set;
//   "\x"  the character x itself.
// Wildcards match names that begin with a dot like any other name. A character is a Unicode code
// point of UTF-8 text; a byte of invalid UTF-8 is a character of its own.
#include <string>
#include <string_view>

namespace framework::glob {

// Escapes every character that has a meaning in patterns, so the result matches only `literal`.
std::string escape(std::string_view literal);
// The inverse of escape() for text without wildcards.
std::string unescape(std::string_view pattern);
// Whether one pattern component holds an unescaped wildcard ("*", "?" or a set).
bool has_wildcard(std::string_view component);
// Whole-path match of an absolute pattern against an absolute path; false when either is
// relative.
bool matches(std::string_view pattern, std::string_view path);
// Match of one name (no "/" semantics), such as a window label against "main".
bool matches_name(std::string_view pattern, std::string_view name);

}  // namespace framework::glob
