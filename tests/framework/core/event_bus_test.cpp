/*
 * Checks that emit_to reaches the named window's listeners and the any-window ones, in
 * registration order, while emit reaches every window. It also checks that unlisten takes effect
 * even inside the emit that is running, and that each event carries its listener's id. Finally, it
 * checks that a headless window records what it is sent and fires its destroyed event only once.
 */
#include "framework/core/event_bus.h"

#include <gtest/gtest.h>

#include "framework/core/headless_window.h"

namespace framework {
namespace {

TEST(EventBus, EmitToReachesListenersOfThatWindowAndOfAnyWindow) {
  EventBus bus;
  std::vector<std::string> seen;
  bus.listen(EventTarget::window("main"), "E",
             [&](const Event& e) { seen.push_back("main:" + e.payload.dump()); });
  bus.listen(EventTarget::window("other"), "E", [&](const Event&) { seen.push_back("other"); });
  bus.listen(EventTarget::any(), "E", [&](const Event&) { seen.push_back("any"); });
  bus.listen(EventTarget::window("main"), "F", [&](const Event&) { seen.push_back("wrong name"); });
  bus.emit_to("main", "E", 1);
  // Order follows registration; the listener for the other window and the one for F are never
  // called.
  EXPECT_EQ(seen, (std::vector<std::string>{"main:1", "any"}));
  seen.clear();
  bus.emit("E", 2);
  // emit names no window, so listeners of every window run.
  EXPECT_EQ(seen, (std::vector<std::string>{"main:2", "other", "any"}));
}

TEST(EventBus, UnlistenStopsDeliveryEvenWithinTheSameEmit) {
  EventBus bus;
  int first = 0, second = 0;
  EventId second_id = 0;
  // Registered first, so within an emit it runs before the second listener and removes it first.
  EventId first_id = bus.listen(EventTarget::window("main"), "E", [&](const Event& e) {
    ++first;
    bus.unlisten(e.id);  // a listener removing itself, and the next one
    bus.unlisten(second_id);
  });
  second_id = bus.listen(EventTarget::window("main"), "E", [&](const Event&) { ++second; });
  bus.emit_to("main", "E", nullptr);
  bus.emit_to("main", "E", nullptr);
  // The second emit finds no listener left, so first stays at 1.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_FALSE(bus.is_listening(first_id));
}

TEST(EventBus, EventCarriesTheListenerId) {
  EventBus bus;
  EventId got = 0;
  // e.id equals the id listen returned, which lets a listener remove itself by it.
  EventId id = bus.listen(EventTarget::any(), "E", [&](const Event& e) { got = e.id; });
  bus.emit("E", nullptr);
  EXPECT_EQ(got, id);
}

TEST(HeadlessWindow, RecordsWhatItsPageIsSentAndFiresDestroyedOnce) {
  auto app = AppHandle::create();
  auto window = HeadlessWindow::create(app, "main");
  int destroyed = 0;
  app.events().listen(EventTarget::window("main"), kWindowDestroyedEvent,
                      [&](const Event&) { ++destroyed; });
  window->emit("VideoCompressionProgress", Json{{"videoId", "a"}});
  // Addressed to another window, so this window does not record it.
  app.events().emit_to("other", "X", nullptr);
  ASSERT_EQ(window->received().size(), 1u);
  EXPECT_EQ(window->received()[0].name, "VideoCompressionProgress");
  EXPECT_EQ(app.get_window("main"), window);
  window->destroy();
  // A second destroy changes nothing: the destroyed event has already fired once and the window is
  // already gone from the app.
  window->destroy();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(app.get_window("main"), nullptr);
}

}  // namespace
}  // namespace framework
