#pragma once
// Mapped inputs that may change under the decoder. A mapped file that another process truncates
// (a sync client, a program rewriting it, cp over it) or whose medium fails faults with SIGBUS on
// the first read of a page past the data, which would end the whole process. While a mapping is
// watched, a process-wide SIGBUS handler answers a fault inside it by mapping zero pages from
// the faulting page to the mapping's end and marking the mapping as changed; the decoder reads on
// through zeros and its result is thrown away by the caller, which asks changed() afterwards.
// A fault anywhere else goes to the action installed before ours (by default the process ends
// with SIGBUS, as without the handler).

#include <cstddef>

namespace optimizer::mapped_inputs {

// Starts watching the mapping [data, data + size) (installing the handler on first use).
// Returns a slot for changed() and unwatch(), or -1 when every slot is taken. Thread-safe.
int watch(const void* data, size_t size);

// True once a fault inside the slot's mapping was answered with zeros.
bool changed(int slot);

// True once a fault inside the watched mapping that holds `address` was answered with zeros
// (false for an address in no watched mapping): for a reader that knows only its bytes, to stop
// at once instead of reading on through zeros.
bool changed_at(const void* address);

// Stops watching; returns changed(slot). Call before the mapping is unmapped.
bool unwatch(int slot);

}  // namespace optimizer::mapped_inputs
