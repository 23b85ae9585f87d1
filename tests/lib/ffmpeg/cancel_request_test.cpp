// Which payloads of "CancelInProgressCompression" are valid cancel requests.

#include "lib/ffmpeg/cancel_request.h"

#include <gtest/gtest.h>

namespace {

using lib::ffmpeg::parse_cancel_payload;
using lib::ffmpeg::read_cancel_payload;

// A valid payload is either an object whose videoId is a string or an array holding exactly one
// string. Other members are ignored and nested objects are never searched. The key is matched with
// its case, and an empty id is accepted. Every other shape, non-string id, null, empty text or
// malformed text gives nullopt.
TEST(CancelPayload, ReadsTheRecordAsTheJsonReaderReadsRecords) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {R"({"videoId":"job-1"})", "job-1"},
      {R"({"videoId":"job-1","extra":5,"more":{"videoId":"x","videoId":"y"}})", "job-1"},
      {R"(["job-1"])", "job-1"},
      {R"({"videoId":""})", ""},
      {R"(["job-1","job-2"])", std::nullopt},
      {R"([])", std::nullopt},
      {R"([5])", std::nullopt},
      {R"([{"videoId":"job-1"}])", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"videoId":5})", std::nullopt},
      {R"({"videoId":null})", std::nullopt},
      {R"({"VideoId":"job-1"})", std::nullopt},
      {R"("job-1")", std::nullopt},
      {"null", std::nullopt},
      {"", std::nullopt},
      {"{videoId: job-1}", std::nullopt},
  };
  for (const auto& [text, id] : cases) {
    SCOPED_TRACE(text);
    const auto payload = parse_cancel_payload(text);
    // ASSERT ends the whole test when presence differs, so *id is only read when both sides hold a
    // value.
    ASSERT_EQ(payload.has_value(), id.has_value());
    if (payload) {
      EXPECT_EQ(payload->video_id, *id);
    }
  }
}

TEST(CancelPayload, AnEventValueIsReadLikeItsText) {
  using framework::Json;
  // An already parsed value follows the same rules as text: an object or a one-item array gives
  // the id, and a bare string or null gives nothing.
  EXPECT_EQ(read_cancel_payload(Json{{"videoId", "a"}, {"n", 1}})->video_id, "a");
  EXPECT_EQ(read_cancel_payload(Json::array({"a"}))->video_id, "a");
  EXPECT_FALSE(read_cancel_payload(Json("a")).has_value());
  EXPECT_FALSE(read_cancel_payload(Json()).has_value());
  // A text that is not UTF-8 must not throw out of the listener.
  EXPECT_EQ(read_cancel_payload(Json{{"videoId", "a\xff"}})->video_id, "a\xEF\xBF\xBD");
}

}  // namespace
