#pragma once
// The allocator's settings for this process, and the release of what a command freed.
//
// Commands decode, resize and encode whole pictures on pool threads, in buffers of up to
// hundreds of MiB. Left to itself, glibc raises its mmap threshold to the size of the largest
// buffer freed so far, so later buffers below that size come from the per-thread arenas; when
// they are freed the pages stay with the arena (only the top of an arena's heap is ever given
// back), and every large picture leaves its size behind in some arena. The settings here keep
// large buffers in mappings of their own, returned as soon as they are freed, and a few arenas
// only; the handler wrapper hands the free pages left inside the arenas back once a command has
// answered.
#include "framework/core/dispatcher.h"

namespace app {

// Call first in main, before any other thread exists. Idempotent.
void tune_allocator();

// `inner`, after whose every command the allocator's free pages are returned to the system: on
// the command's own thread, once its reply has been sent.
framework::Dispatcher::CommandHandler releasing_freed_memory(
    framework::Dispatcher::CommandHandler inner);

}  // namespace app
