#pragma once
// The command table: the one place where the interface's command names meet their bodies.
#include "framework/core/invocation.h"

namespace lib::commands {

// Takes one call. Returns false, without answering, when the name is not one of the twelve
// (exact, case-sensitive). Task commands move the call onto the async pool and return at
// once; show_item_in_file_manager runs inline. Every taken call is answered exactly once.
bool handle(framework::Invocation& invocation);

}  // namespace lib::commands
