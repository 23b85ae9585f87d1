// Reading a page's bridge message, and the texts that travel back to the page.
#include "framework/protocols/bridge_message.h"

#include <gtest/gtest.h>

namespace fp = framework::protocols;
using framework::Json;

namespace {

// Messages below spell out this exact literal; the refusal cases use versions one character
// shorter and one character longer.
constexpr std::string_view kSecret = "s3cr3t-0123456789";

// A message whose args nest `depth` arrays, with a number in the innermost one.
std::string nested(int depth) {
  // nested(3) gives args {"a":[[[1]]]}. The message object and args add two more levels, so
  // nested(d) reaches d + 2 levels.
  std::string inner(static_cast<std::size_t>(depth), '[');
  inner += "1" + std::string(static_cast<std::size_t>(depth), ']');
  return R"({"secret":"s3cr3t-0123456789","cmd":"c","args":{"a":)" + inner + "}}";
}

TEST(BridgeMessage, AcceptedMessages) {
  // The args are passed on without being checked: 101 is kept as sent.
  auto m = fp::parse_bridge_message(
      R"({"cmd":"compress_video","secret":"s3cr3t-0123456789","args":{"quality":101}})", kSecret);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->command, "compress_video");
  EXPECT_EQ(m->args, Json({{"quality", 101}}));

  // Leaving out "args" and sending null both give an empty object, so commands need not handle
  // either case.
  for (const char* empty_args : {R"({"secret":"s3cr3t-0123456789","cmd":"x"})",
                                 R"({"secret":"s3cr3t-0123456789","cmd":"x","args":null})"}) {
    auto r = fp::parse_bridge_message(empty_args, kSecret);
    ASSERT_TRUE(r) << empty_args;
    EXPECT_EQ(r->args, Json::object());
  }
  // The sending document's token travels along; a message without one names no document.
  auto named = fp::parse_bridge_message(
      R"({"secret":"s3cr3t-0123456789","document":"d0c","cmd":"x"})", kSecret);
  ASSERT_TRUE(named) << named.error();
  EXPECT_EQ(named->document, "d0c");
  EXPECT_EQ(
      fp::parse_bridge_message(R"({"secret":"s3cr3t-0123456789","cmd":"x"})", kSecret)->document,
      "");
  // A non-object argument value is the command's to refuse, with its argument error.
  auto list =
      fp::parse_bridge_message(R"({"secret":"s3cr3t-0123456789","cmd":"x","args":[1]})", kSecret);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->args.is_array());
  // The deepest nesting allowed: the message object, args, and 62 arrays.
  EXPECT_TRUE(fp::parse_bridge_message(nested(fp::kMaxMessageDepth - 2), kSecret));
}

TEST(BridgeMessage, RefusedMessagesSayWhy) {
  std::string big = R"({"secret":"s3cr3t-0123456789","cmd":"c","args":{"a":")";
  // The args string alone is kMaxMessageBytes long, so the whole message exceeds the limit by the
  // length of its wrapper.
  big += std::string(fp::kMaxMessageBytes, 'x') + "\"}}";
  struct Case {
    std::string text;
    std::string why;
  };
  // nested(kMaxMessageDepth - 1) gives 65 levels, one past the limit. The secret must be a string
  // that equals kSecret exactly, inside an object.
  const Case cases[] = {
      {big, "the limit is 1048576"},
      {nested(fp::kMaxMessageDepth - 1), "deeper than 64 levels"},
      {nested(100000), "deeper than 64 levels"},
      {"{\"secret\":", "not valid JSON"},
      {"", "not valid JSON"},
      {R"({"cmd":"get_video_info","args":{}})", "bridge secret"},  // a sub-frame's post
      {R"({"secret":"s3cr3t-012345678","cmd":"x"})", "bridge secret"},
      {R"({"secret":"s3cr3t-01234567890","cmd":"x"})", "bridge secret"},
      {R"({"secret":42,"cmd":"x"})", "bridge secret"},
      {R"(["s3cr3t-0123456789","x"])", "bridge secret"},
      {R"({"secret":"s3cr3t-0123456789"})", "\"cmd\" must be a command name"},
      {R"({"secret":"s3cr3t-0123456789","cmd":""})", "\"cmd\" must be a command name"},
      {R"({"secret":"s3cr3t-0123456789","cmd":7})", "\"cmd\" must be a command name"},
      {R"({"secret":"s3cr3t-0123456789","document":7,"cmd":"x"})", "\"document\" must be"},
  };
  for (const Case& c : cases) {
    auto r = fp::parse_bridge_message(c.text, kSecret);
    ASSERT_FALSE(r) << c.text.substr(0, 80);
    EXPECT_NE(r.error().find(c.why), std::string::npos) << r.error();
    // rfind with position 0 returns 0 only when the error starts with the prefix.
    EXPECT_EQ(r.error().rfind("bridge message refused: ", 0), 0u) << r.error();
  }
}

TEST(BridgeMessage, RepliesAndEventsAsScriptText) {
  // A success wraps the value under "ok":true; a failure carries only the error text.
  EXPECT_EQ(fp::reply_envelope(Json{{"a", 1}}), R"({"ok":true,"value":{"a":1}})");
  EXPECT_EQ(fp::reply_envelope(Json(nullptr)), R"({"ok":true,"value":null})");
  EXPECT_EQ(fp::reply_envelope(framework::fail("CANCELLED")),
            R"({"ok":false,"error":"CANCELLED"})");
  EXPECT_EQ(fp::replaced_envelope(), R"({"replaced":true})");
  // A file name that is not UTF-8 is replaced, not a reason to fail the reply.
  EXPECT_EQ(fp::reply_envelope(Json(std::string("a\xff.mp4"))),
            "{\"ok\":true,\"value\":\"a\xEF\xBF\xBD.mp4\"}");
  // The event JSON is the second argument of dispatch after the window number, and its "</script>"
  // payload stays unescaped. The && check against the global object means nothing is called when
  // that object is missing.
  EXPECT_EQ(fp::event_dispatch_script(3, Json{{"event", "E"}, {"id", 9}, {"payload", "</script>"}}),
            R"(window.__VORTHANEX_IPC__&&window.__VORTHANEX_IPC__.dispatch(3,)"
            R"({"event":"E","id":9,"payload":"</script>"});)");
}

TEST(BridgeMessage, ThePageScriptCarriesTheSecretAsAStringLiteral) {
  // The secret's quote and backslash come out escaped in the generated script literal.
  const std::string script = fp::bridge_script("ab\"c\\d", std::nullopt);
  EXPECT_NE(script.find(R"(var secret = "ab\"c\\d";)"), std::string::npos);
  // Without a media origin the script sets media to null.
  EXPECT_NE(script.find("var media = null;"), std::string::npos);
  EXPECT_NE(script.find(R"(messageHandlers["__vorthanexIpc"])"), std::string::npos);
  EXPECT_NE(script.find(R"(cmd: "__vorthanex_document_start")"), std::string::npos);
  EXPECT_EQ(script.find('@'), std::string::npos);  // every placeholder filled
  const std::string with_media = fp::bridge_script("x", fp::MediaOrigin{8123, "tok"});
  // A media origin is written as a JSON object with its port and token.
  EXPECT_NE(with_media.find(R"(var media = {"port":8123,"token":"tok"};)"), std::string::npos);
}

}  // namespace
