// Texts in messages and log records: the quoted form.

#include "lib/ffmpeg/quoted.h"

#include <gtest/gtest.h>

namespace {

using lib::ffmpeg::quote_literal;

TEST(Quoted, EscapesQuotesBackslashesControlsAndMarks) {
  // Each pair is the raw text and its exact quoted form. The NUL case is built with its length, 9,
  // because constructing from the literal alone would stop at the embedded zero and drop "z\0!".
  const std::pair<std::string, std::string> cases[] = {
      {"No such file or directory", R"("No such file or directory")"},
      {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
      {std::string("t\tr\rn\nz\0!", 9), R"("t\tr\rn\nz\0!")"},
      {"bell\x07"
       "del\x7f",
       R"("bell\u{7}del\u{7f}")"},
      {"caf\xC3\xA9 \xF0\x9F\x8E\xAC", "\"caf\xC3\xA9 \xF0\x9F\x8E\xAC\""},  // printable kept
      {"e\xCC\x81", R"("e\u{301}")"},                                        // combining acute
      {"a\xE2\x80\x8B"
       "b\xC2\xA0"
       "c",
       R"("a\u{200b}b\u{a0}c")"},  // ZWSP, NBSP
      {"bad\xFF", "\"bad\xEF\xBF\xBD\""},
      {"'single'", R"("'single'")"},
  };
  for (const auto& [text, expected] : cases) {
    // Every case runs inside this one test, so the expected form labels which case failed.
    SCOPED_TRACE(expected);
    EXPECT_EQ(quote_literal(text), expected);
  }
}

}  // namespace
