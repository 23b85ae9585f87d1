#pragma once
// Commands that only a test build has (configured with VORTHANEX_TESTS): the end-to-end tests
// reach them through the window's bridge, exactly as the page reaches the command table. The
// executable of a normal build has none of them.
//
//   test_reply_after {delayMs: u32, echo?: any} -> echo (null when absent), answered from the
//   async pool once delayMs milliseconds have passed, like a long command.
#include "framework/core/invocation.h"

namespace framework::gtk {

// Takes the call when it names a test command and answers it once, later; false, without
// answering, for any other name.
bool take_test_command(Invocation& invocation);

}  // namespace framework::gtk
