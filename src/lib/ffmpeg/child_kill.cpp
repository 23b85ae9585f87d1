/*
 * Asks the child to stop through SharedChild::kill and logs the outcome; the logger is fetched
 * once and reused by every call.
 */
#include "lib/ffmpeg/child_kill.h"

#include "framework/core/log.h"

namespace lib::ffmpeg {

void kill_and_log(framework::SharedChild& child) {
  static const auto logger = framework::log::get("lib::ffmpeg");
  if (auto killed = child.kill()) {
    logger->info("child process killed.");
  } else {
    logger->error("child process could not be killed {}", killed.error());
  }
}

}  // namespace lib::ffmpeg
