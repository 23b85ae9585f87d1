/*
 * Answers the test command test_reply_after from the runtime pool after a delay, and leaves every
 * other command to the caller.
 */
#include "framework/gtk/test_commands.h"

#include <chrono>
#include <thread>

namespace framework::gtk {

bool take_test_command(Invocation& invocation) {
  if (invocation.command != "test_reply_after") return false;
  auto delay = invocation.arg<std::uint32_t>("delayMs");
  auto echo = invocation.arg<std::optional<Json>>("echo");
  if (!delay || !echo) {
    // Whichever argument failed to parse is rejected, with delayMs checked first.
    invocation.reply.reject(!delay ? delay.error() : echo.error());
    return true;
  }
  invocation.app.runtime().spawn(
      [reply = invocation.reply, delay = *delay, echo = echo->value_or(nullptr)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        reply.resolve(echo);
      });
  return true;
}

}  // namespace framework::gtk
