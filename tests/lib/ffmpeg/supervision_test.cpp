// A running compression: its progress events, cancel requests, the window's destruction and
// several runs at once.

#include <gtest/gtest.h>

#include <future>
#include <regex>

#include "video_support.h"

namespace {

using namespace video_test;
using namespace std::chrono_literals;

// Event name under which the window receives a run's progress; the tests count and read these
// events.
constexpr const char* kProgress = "VideoCompressionProgress";
// Event the page sends to ask the run whose videoId matches to stop.
constexpr const char* kCancel = "CancelInProgressCompression";

// Waits at most 120 seconds, so a run that never answers fails the test with "no reply" instead of
// blocking it; get() is called only once the result is ready.
framework::Result<Json> reply_of(std::future<framework::Result<Json>>& future) {
  if (future.wait_for(120s) != std::future_status::ready) return framework::fail("no reply");
  return future.get();
}

// Turns FFmpeg's printed out_time into microseconds, e.g. "00:00:07.960000" gives
// ((0*60+0)*60+7)*1'000'000+960000 = 7'960'000. The six-digit fraction is read as a whole number,
// which is right only because the regex in the test demands exactly six digits; fields sscanf
// cannot read stay 0.
long long micros(const std::string& out_time) {
  int h = 0, m = 0, s = 0, us = 0;
  std::sscanf(out_time.c_str(), "%d:%d:%d.%d", &h, &m, &s, &us);
  return ((h * 60LL + m) * 60 + s) * 1'000'000 + us;
}

// Progress events of a run, once the forwarder has emptied its queue (it may outlive the reply).
std::vector<Json> settled_progress(const framework::HeadlessWindow& window) {
  // Polls every 100 ms and returns once two reads in a row see the same count, that is, once no
  // event has arrived for 100 ms.
  std::size_t seen = 0;
  for (;;) {
    std::this_thread::sleep_for(100ms);
    const auto events = window.received(kProgress);
    if (events.size() == seen) {
      std::vector<Json> payloads;
      for (const auto& e : events) payloads.push_back(e.payload);
      return payloads;
    }
    seen = events.size();
  }
}

TEST(CompressionProgress, OutTimeValuesReachTheWindowInOrderAsFfmpegPrintedThem) {
  VideoApp t;
  Json request = compress_request(clip("medium"), "mp4");
  request["videoId"] = "prog-1";
  auto reply = t.invoke("compress_video", request);
  ASSERT_TRUE(reply.has_value()) << reply.error();
  // Waiting for the queue to settle keeps late events from slipping past the checks below.
  const auto events = settled_progress(t.main_window());
  ASSERT_FALSE(events.empty());
  const std::regex printed(R"(\d{2}:\d{2}:\d{2}\.\d{6})");
  long long previous = -1;
  for (const Json& e : events) {
    // The payload's first three keys must come in exactly this order, not just be present.
    ASSERT_EQ(std::vector<std::string>({"videoId", "fileName", "currentDuration"}),
              (std::vector<std::string>{e.begin().key(), std::next(e.begin()).key(),
                                        std::next(e.begin(), 2).key()}));
    EXPECT_EQ(e["videoId"], "prog-1");
    EXPECT_EQ(e["fileName"], "prog-1.mp4");
    const std::string value = e["currentDuration"];
    ASSERT_TRUE(std::regex_match(value, printed)) << value;
    // Values may repeat but never go back; previous starts at -1, so the first event always
    // passes.
    EXPECT_GE(micros(value), previous);
    previous = micros(value);
  }
  // FFmpeg's last report is the end of the 8-second clip.
  EXPECT_GE(previous, 7'900'000);
}

TEST(CompressionProgress, EventsCarryTheIdAsSentWhateverNamesTheFile) {
  VideoApp t;
  // An id with a slash, a space and a dot, which could not name a file as it stands, and a null
  // id.
  const Json ids[] = {"a b/c.d", nullptr};
  for (const Json& id : ids) {
    SCOPED_TRACE(id.dump());
    // Events from the earlier iteration stay in the window, so only those from index before onward
    // are checked.
    const std::size_t before = t.main_window().received(kProgress).size();
    Json request = compress_request(clip("short"), "mkv");
    request["videoId"] = id;
    auto reply = t.invoke("compress_video", request);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    const std::string file_name = (*reply)["fileName"];
    const auto events = settled_progress(t.main_window());
    ASSERT_GT(events.size(), before);
    // With a null id the expected id is the reply's file name without its four-character ".mkv",
    // e.g. "abc.mkv" gives "abc".
    const std::string expected_id =
        id.is_null() ? file_name.substr(0, file_name.size() - 4) : id.get<std::string>();
    for (std::size_t i = before; i < events.size(); ++i) {
      EXPECT_EQ(events[i]["videoId"], expected_id);
      EXPECT_EQ(events[i]["fileName"], file_name);
    }
  }
}

TEST(CompressionCancel, AMatchingRequestKillsFfmpegAndTheCallFailsWithCancelled) {
  VideoApp t;
  const auto mark = log_mark();
  // An id that cannot name a file still matches as sent.
  auto future = t.invoke_async("compress_video", long_compress_request("job/1"));
  // The first progress event shows FFmpeg is running, so the cancel below hits a live run and the
  // child exists to be listed.
  ASSERT_TRUE(t.main_window().wait_for(kProgress, 1, 60s));
  const auto children = child_pids();
  ASSERT_EQ(children.size(), 1u);
  // The extra key is ignored: only videoId has to match.
  t.emit_from_page("main", kCancel, Json{{"videoId", "job/1"}, {"extra", true}});
  auto reply = reply_of(future);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "CANCELLED");
  EXPECT_TRUE(process_gone(children[0]));
  // The request is logged exactly once, while the kill may be logged more than once.
  EXPECT_EQ(count_records(mark, "lib::ffmpeg", "compression requested to cancel."), 1u);
  EXPECT_GE(count_records(mark, "lib::ffmpeg", "child process killed."), 1u);
}

TEST(CompressionCancel, OtherIdsAndInvalidPayloadsLeaveTheRunAlone) {
  VideoApp t;
  const auto mark = log_mark();
  auto future = t.invoke_async("compress_video", long_compress_request("keep-going"));
  ASSERT_TRUE(t.main_window().wait_for(kProgress, 1, 60s));
  // None of these may cancel: another id, the id with a trailing space, an empty object, a bare
  // string, a numeric id, null, a two-id array, an empty array, and the key spelled with a capital
  // V.
  const Json ignored[] = {Json{{"videoId", "other"}},
                          Json{{"videoId", "keep-going "}},
                          Json::object(),
                          Json("keep-going"),
                          Json{{"videoId", 5}},
                          Json(),
                          Json::array({"keep-going", "again"}),
                          Json::array(),
                          Json{{"VideoId", "keep-going"}}};
  for (const Json& payload : ignored) t.app().events().emit_to("main", kCancel, payload);
  // FFmpeg is still encoding: more progress arrives.
  const std::size_t seen = t.main_window().received(kProgress).size();
  // Two further progress events show FFmpeg kept encoding after every ignored request; the call is
  // still pending.
  EXPECT_TRUE(t.main_window().wait_for(kProgress, seen + 2, 60s));
  EXPECT_EQ(future.wait_for(0s), std::future_status::timeout);
  EXPECT_EQ(count_records(mark, "lib::ffmpeg", "compression requested to cancel."), 0u);

  // An array holding exactly the one id is a valid request.
  t.app().events().emit_to("main", kCancel, Json::array({"keep-going"}));
  auto reply = reply_of(future);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "CANCELLED");
  EXPECT_EQ(count_records(mark, "lib::ffmpeg", "compression requested to cancel."), 1u);
}

TEST(CompressionCancel, DestroyingTheWindowKillsFfmpegAndTheCallFails) {
  VideoApp t;
  const auto mark = log_mark();
  auto future = t.invoke_async("compress_video", long_compress_request("doomed"));
  ASSERT_TRUE(t.main_window().wait_for(kProgress, 1, 60s));
  const auto children = child_pids();
  ASSERT_EQ(children.size(), 1u);
  // Destroying the window is not a cancel request, so the call fails with the general error
  // instead of CANCELLED.
  t.main_window().destroy();
  auto reply = reply_of(future);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "Video is corrupted.");
  EXPECT_TRUE(process_gone(children[0]));
  EXPECT_GE(count_records(mark, "lib::ffmpeg", "child process killed."), 1u);
}

TEST(CompressionCancel, ARequestAfterTheRunHasEndedChangesNothing) {
  VideoApp t;
  Json request = compress_request(clip("short"), "mp4");
  request["videoId"] = "done-1";
  ASSERT_TRUE(t.invoke("compress_video", request).has_value());
  // Taken after the run has returned, so only records caused by the late request below are
  // counted.
  const auto mark = log_mark();
  t.app().events().emit_to("main", kCancel, Json{{"videoId", "done-1"}});
  EXPECT_EQ(count_records(mark, "lib::ffmpeg", "compression requested to cancel."), 0u);
  // Nothing of it lingers for the next run with the same id.
  auto again = t.invoke("compress_video", request);
  EXPECT_TRUE(again.has_value()) << again.error();
}

TEST(CompressionConcurrency, FourRunsAtOnceOneCancelledByItsIdTheOthersFinish) {
  VideoApp t;
  std::vector<std::future<framework::Result<Json>>> runs;
  for (const char* id : {"c0", "c1", "c2", "c3"}) {
    // Only c2 gets the long, upscaled request; the other three compress the 8-second clip down to
    // 320x240 and finish on their own.
    Json request = std::string(id) == "c2" ? long_compress_request(id)
                                           : compress_request(clip("medium"), "mp4");
    request["videoId"] = id;
    if (std::string(id) != "c2") request["dimensions"] = Json::array({320, 240});
    runs.push_back(t.invoke_async("compress_video", request));
  }
  const auto c2_progress = [&] {
    for (const auto& e : t.main_window().received(kProgress)) {
      if (e.payload["videoId"] == "c2") return true;
    }
    return false;
  };
  // Polls up to 6000 times at 10 ms, about 60 seconds, for c2's first progress event.
  for (int i = 0; i < 6000 && !c2_progress(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(c2_progress());

  // Other commands are still served while compressions hold their threads.
  auto encoders = t.invoke("get_available_video_encoders", Json::object(), 10s);
  ASSERT_TRUE(encoders.has_value()) << encoders.error();
  EXPECT_EQ(encoders->dump(), R"j([{"id":"cpu","label":"CPU (libx264)","isHardware":false}])j");
  // c2 must still be running when the cancel is sent.
  EXPECT_EQ(runs[2].wait_for(0s), std::future_status::timeout);

  t.emit_from_page("main", kCancel, Json{{"videoId", "c2"}});
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    auto reply = reply_of(runs[i]);
    if (i == 2) {
      ASSERT_FALSE(reply.has_value());
      EXPECT_EQ(reply.error(), "CANCELLED");
    } else {
      ASSERT_TRUE(reply.has_value()) << reply.error();
      EXPECT_EQ((*reply)["fileName"], "c" + std::to_string(i) + ".mp4");
      EXPECT_EQ(probe(t.assets_dir() / (*reply)["fileName"].get<std::string>()).width, 320);
    }
  }
  // Every FFmpeg child, the killed one included, has to be gone within 2 seconds.
  EXPECT_TRUE(no_children_within(2s));
}

}  // namespace
