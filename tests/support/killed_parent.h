#pragma once
// The end of a child whose parent is killed outright: every child the application starts must
// die with it, within a second.
#include <string>

#include "framework/core/shared_child.h"

namespace framework::testing {

// Kills `parent` with SIGKILL and expects `child_pid`, a child that `parent` started, to be
// killed by SIGKILL within a second. REQUIRES: this process is a child subreaper
// (PR_SET_CHILD_SUBREAPER), so the orphan comes to it and is reaped here. A child that is still
// running after the second is killed, so it never outlives the test. `what` names the child in
// the failure texts.
void expect_child_dies_with_killed_parent(SharedChild& parent, int child_pid,
                                          const std::string& what);

}  // namespace framework::testing
