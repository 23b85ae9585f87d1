// The event service through the dispatcher, with JSON as the page sends it: page listeners
// get {event, id, payload} under their handler id; a page's emit_to reaches the back end's
// listeners on that window, on the pool, before the call is answered.
#include "framework/services/event_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/test_app.h"

namespace fw = framework;
using fw::Json;
using fw::services::EventService;

namespace {

// One page delivery: the handler id given to listen, and the {event, id, payload} object.
struct Delivered {
  std::uint64_t handler;
  Json event;
};

class EventServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // install returns the service as a shared pointer, which the tests keep to inspect and forget
    // page listeners.
    service_ = EventService::install(t_.app(), t_.dispatcher());
    // Deliveries may come from other threads, so the sink appends under the mutex.
    service_->set_page_sink("main", [this](std::uint64_t handler, const Json& event) {
      std::lock_guard lock(mutex_);
      delivered_.push_back({handler, event});
    });
  }
  // Returns a copy taken under the lock, so the caller reads it without holding the mutex.
  std::vector<Delivered> delivered() {
    std::lock_guard lock(mutex_);
    return delivered_;
  }
  // Returns the listener id, or 0 when the call fails; the EXPECT records the failure without
  // stopping the test.
  std::uint64_t listen(const std::string& event, Json target, std::uint64_t handler) {
    auto id = t_.invoke("plugin:event|listen",
                        {{"event", event}, {"target", target}, {"handler", handler}});
    EXPECT_TRUE(id && id->is_number_unsigned()) << (id ? id->dump() : id.error());
    return id ? id->get<std::uint64_t>() : 0;
  }

  fw::testing::TestApp t_;
  std::shared_ptr<EventService> service_;
  std::mutex mutex_;
  std::vector<Delivered> delivered_;
};

// The two target forms the page sends: one window by label, or any window.
const Json kMain = {{"kind", "Window"}, {"label", "main"}};
const Json kAny = {{"kind", "Any"}};

TEST_F(EventServiceTest, PageListenersReceiveTheEventsOfTheirTarget) {
  const auto on_main = listen("VideoCompressionProgress", kMain, 7);
  const auto on_any = listen("VideoCompressionProgress", kAny, 8);
  EXPECT_NE(on_main, on_any);

  const Json progress = {{"videoId", "v1"}, {"currentDuration", "00:00:01.000000"}};
  // Three emits: to "main" the event reaches both listeners, to "other" only the Any listener, and
  // the differently named event reaches none, giving three deliveries in all.
  t_.app().events().emit_to("main", "VideoCompressionProgress", progress);
  t_.app().events().emit_to("other", "VideoCompressionProgress", progress);
  t_.app().events().emit_to("main", "SomethingElse", progress);

  const auto got = delivered();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].handler, 7u);
  // The delivered object carries the listener id returned by listen, not the page's handler
  // number.
  EXPECT_EQ(
      got[0].event.dump(),
      Json({{"event", "VideoCompressionProgress"}, {"id", on_main}, {"payload", progress}}).dump());
  EXPECT_EQ(got[1].handler, 8u);
  EXPECT_EQ(got[1].event["id"], on_any);
  EXPECT_EQ(got[2].handler, 8u);  // "other" reaches only the Any listener
}

TEST_F(EventServiceTest, PageEmitToReachesBackEndListenersOnThePoolBeforeTheAnswer) {
  std::mutex m;
  std::condition_variable cv;
  std::thread::id listener_thread;
  Json seen;
  t_.app().events().listen(fw::EventTarget::window("main"), "CancelInProgressCompression",
                           [&](const fw::Event& e) {
                             // The delay makes the check meaningful: if the call were answered
                             // before the listener finished, seen would still be null.
                             std::this_thread::sleep_for(std::chrono::milliseconds(50));
                             std::lock_guard lock(m);
                             listener_thread = std::this_thread::get_id();
                             seen = e.payload;
                           });
  auto r = t_.invoke("plugin:event|emit_to", {{"target", kMain},
                                              {"event", "CancelInProgressCompression"},
                                              {"payload", {{"videoId", "v1"}}}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->is_null());
  std::lock_guard lock(m);
  EXPECT_EQ(seen, Json({{"videoId", "v1"}}));  // answered only after the listener ran
  // The listener ran on another thread, not on the one that invoked the command.
  EXPECT_NE(listener_thread, std::this_thread::get_id());
  // A default id would mean the listener never ran.
  EXPECT_NE(listener_thread, std::thread::id());
}

TEST_F(EventServiceTest, EmitReachesEveryWindowAndAMissingPayloadIsNull) {
  listen("Ping", kAny, 1);
  // No payload is given, so the page must receive null.
  ASSERT_TRUE(t_.invoke("plugin:event|emit", {{"event", "Ping"}}));
  const auto got = delivered();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].event["payload"].is_null());
  // The headless window "main" observes what reaches its page.
  EXPECT_EQ(t_.main_window().received("Ping").size(), 1u);
}

TEST_F(EventServiceTest, UnlistenRemovesOnlyThePagesOwnListeners) {
  const auto id = listen("Ping", kMain, 1);
  int back_end_calls = 0;
  const auto back_end = t_.app().events().listen(fw::EventTarget::window("main"), "Ping",
                                                 [&](const fw::Event&) { ++back_end_calls; });
  ASSERT_TRUE(t_.invoke("plugin:event|unlisten", {{"event", "Ping"}, {"eventId", id}}));
  // Another window's or the back end's listener id: answered, but left in place.
  ASSERT_TRUE(t_.invoke("plugin:event|unlisten", {{"event", "Ping"}, {"eventId", back_end}}));
  t_.app().events().emit_to("main", "Ping", nullptr);
  EXPECT_TRUE(delivered().empty());
  // The back-end listener was not removed by the page's unlisten and still ran once.
  EXPECT_EQ(back_end_calls, 1);
  EXPECT_TRUE(service_->page_listeners("main").empty());
}

TEST_F(EventServiceTest, AForgottenPageHearsNothingMore) {
  listen("Ping", kMain, 1);
  listen("Pong", kAny, 2);
  // Forgetting the page drops its listeners for both the window target and the Any target.
  service_->forget_page("main");
  t_.app().events().emit_to("main", "Ping", nullptr);
  t_.app().events().emit_to("main", "Pong", nullptr);
  EXPECT_TRUE(delivered().empty());
}

TEST_F(EventServiceTest, MalformedCallsAreRejectedWithAClearText) {
  struct Case {
    std::string command;
    Json args;
    std::string expected;  // a part of the rejection text
  };
  // Each entry breaks one rule, and the text lists only part of the expected error. A page may not
  // emit events named like the framework's own.
  const Case cases[] = {
      {"listen", {{"target", kMain}, {"handler", 1}}, "missing required key event"},
      {"listen", {{"event", ""}, {"target", kMain}, {"handler", 1}}, "event name is empty"},
      {"listen",
       {{"event", "E"}, {"target", {{"kind", "Webview"}}}, {"handler", 1}},
       "unknown target kind"},
      {"listen",
       {{"event", "E"}, {"target", {{"kind", "Window"}}}, {"handler", 1}},
       "needs a text label"},
      {"listen", {{"event", "E"}, {"target", "main"}, {"handler", 1}}, "`target`"},
      {"listen", {{"event", "E"}, {"target", kMain}, {"handler", -1}}, "`handler`"},
      {"listen", {{"event", "E"}, {"target", kMain}, {"handler", "1"}}, "`handler`"},
      {"unlisten", {{"event", "E"}}, "missing required key eventId"},
      {"emit_to", {{"target", kAny}, {"event", "E"}}, "expected {\"kind\": \"Window\""},
      {"emit", {{"event", 5}}, "`event`"},
      {"emit", {{"event", "vorthanex://destroyed"}}, "framework's own"},
      {"emit_to", {{"target", kMain}, {"event", "vorthanex://drag-drop"}}, "framework's own"},
      {"subscribe", Json::object(), "Command plugin:event|subscribe not found"},
  };
  for (const Case& c : cases) {
    auto r = t_.invoke("plugin:event|" + c.command, c.args);
    ASSERT_FALSE(r) << c.command << " " << c.args.dump();
    EXPECT_NE(r.error().find(c.expected), std::string::npos) << r.error();
  }
  // No failed listen leaves a listener behind.
  EXPECT_TRUE(service_->page_listeners("main").empty());
}

}  // namespace
