/*
 * Exercises the command-call layer end to end. An Invocation reads typed arguments out of its
 * JSON, a Reply delivers exactly one answer, and the Dispatcher runs its access check and then
 * routes commands to registered services or its own handler. Named log targets reach a capture
 * sink only while it is attached.
 */
#include "framework/core/invocation.h"

#include <gtest/gtest.h>

#include "framework/core/dispatcher.h"
#include "framework/core/log.h"

namespace framework {
namespace {

// Builds an Invocation for command "cmd" around the given arguments, so the error texts checked
// below name that command.
Invocation make(Json args) {
  return Invocation{"cmd", std::move(args), "main", AppHandle::create(), Reply(nullptr)};
}

// Each unsigned reader accepts only a JSON integer within its type's range. For example, 256 is
// one past the 8-bit maximum of 255, so it fails uint8 but passes uint16. 1.0, "1", true and null
// fail all three readers, even where the value would fit.
TEST(Invocation, UnsignedReadersCheckTypeAndRange) {
  struct Case {
    Json value;
    bool u8_ok, u16_ok, u32_ok;
  };
  const Case cases[] = {
      {0, true, true, true},
      {255, true, true, true},
      {256, false, true, true},
      {65535, false, true, true},
      {65536, false, false, true},
      {4294967295LL, false, false, true},
      {4294967296LL, false, false, false},
      {-1, false, false, false},
      {1.0, false, false, false},
      {"1", false, false, false},
      {true, false, false, false},
      {nullptr, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    auto inv = make(Json{{"k", c.value}});
    EXPECT_EQ(inv.arg<std::uint8_t>("k").has_value(), c.u8_ok);
    EXPECT_EQ(inv.arg<std::uint16_t>("k").has_value(), c.u16_ok);
    EXPECT_EQ(inv.arg<std::uint32_t>("k").has_value(), c.u32_ok);
  }
}

// Reading std::optional<T> turns a null or absent key into nullopt but still rejects a present
// value of the wrong type. A plain T rejects null and reports an absent key with the exact text
// below.
TEST(Invocation, OptionalArgumentsTreatAbsentAndNullAlike) {
  auto inv = make(Json{{"n", nullptr}, {"s", "x"}});
  EXPECT_EQ(inv.arg<std::optional<std::string>>("n").value(), std::nullopt);
  EXPECT_EQ(inv.arg<std::optional<std::string>>("absent").value(), std::nullopt);
  EXPECT_EQ(inv.arg<std::optional<std::string>>("s").value(), "x");
  EXPECT_FALSE(inv.arg<std::optional<std::uint8_t>>("s").has_value());
  EXPECT_FALSE(inv.arg<std::string>("n").has_value());
  auto missing = inv.arg<std::string>("absent");
  EXPECT_EQ(missing.error(),
            "invalid args `absent` for command `cmd`: command cmd missing required key absent");
}

// Copies of a Reply share one answer: the copy's resolve(1) is delivered and the later reject is
// dropped. A Reply destroyed unanswered still calls its callback once, with an error.
TEST(Reply, FirstAnswerWinsAndADroppedReplyStillAnswers) {
  std::vector<std::string> got;
  {
    Reply r([&](Result<Json> v) { got.push_back(v ? v->dump() : "err:" + v.error()); });
    Reply copy = r;
    copy.resolve(1);
    r.reject("late");
  }
  {
    Reply dropped([&](Result<Json> v) { got.push_back(v ? v->dump() : "err:" + v.error()); });
  }
  EXPECT_EQ(got, (std::vector<std::string>{"1", "err:the command ended without an answer"}));
}

// A "plugin:<service>|<cmd>" name goes to the registered service with only the part after the bar.
// An unknown service and a handler returning false both answer not found. An access check, once
// set, rejects before routing, so "emit" never reaches the service.
TEST(Dispatcher, RoutesServiceCommandsAndChecksAccessFirst) {
  auto app = AppHandle::create();
  Dispatcher d(app);
  std::vector<std::string> seen;
  d.register_service("event", [&](Invocation& inv, const std::string& cmd) {
    seen.push_back(cmd);
    inv.reply.resolve(nullptr);
  });
  d.set_command_handler([&](Invocation&) {
    seen.push_back("own");
    return false;
  });
  std::vector<std::string> answers;
  auto reply = [&] {
    return Reply([&](Result<Json> r) { answers.push_back(r ? r->dump() : r.error()); });
  };
  d.dispatch("plugin:event|listen", Json::object(), "main", reply());
  d.dispatch("plugin:nothing|x", Json::object(), "main", reply());
  d.dispatch("mine", Json::object(), "main", reply());
  d.set_access_check([](const Invocation& inv) -> std::optional<std::string> {
    return "Command " + inv.command + " not allowed by ACL";
  });
  d.dispatch("plugin:event|emit", Json::object(), "main", reply());
  EXPECT_EQ(seen, (std::vector<std::string>{"listen", "own"}));
  EXPECT_EQ(answers, (std::vector<std::string>{"null", "Command plugin:nothing|x not found",
                                               "Command mine not found",
                                               "Command plugin:event|emit not allowed by ACL"}));
}

// Only records logged while the sink is attached are captured, and debug level passes for these
// targets.
TEST(Log, TargetsAcceptDebugAndReachAnAttachedSink) {
  auto sink = std::make_shared<log::CaptureSink>();
  log::get("lib::ffmpeg")->debug("before attach");
  log::attach(sink);
  log::get("lib::ffmpeg")->debug("value {}", 7);
  log::get("lib::sys::gpu")->warn("w");
  log::detach(sink);
  log::get("lib::ffmpeg")->error("after detach");
  auto records = sink->records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].target, "lib::ffmpeg");
  EXPECT_EQ(records[0].text, "value 7");
  EXPECT_EQ(records[0].level, spdlog::level::debug);
  EXPECT_EQ(records[1].target, "lib::sys::gpu");
}

}  // namespace
}  // namespace framework
