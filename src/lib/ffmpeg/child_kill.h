#pragma once
// Killing a supervised FFmpeg child and writing the record of it (target lib::ffmpeg):
// "child process killed." on success, "child process could not be killed {}" with the
// operating system's text on failure. Any thread; never waits for the child.

#include "framework/core/shared_child.h"

namespace lib::ffmpeg {

void kill_and_log(framework::SharedChild& child);

}  // namespace lib::ffmpeg
