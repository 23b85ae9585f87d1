#pragma once
// The executable's entry: start-up in order, then the framework's event loop.

namespace app {

// Never returns normally: the framework ends the process with status 0 when the window
// closes, and a start-up failure ends it with status 101 after one message on standard error.
[[noreturn]] void main();

}  // namespace app
