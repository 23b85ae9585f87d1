#pragma once
// The canonical form of a local path, and opening a path in that form without following links:
// a scope checks a path as the kernel will open it, and the open cannot be redirected after the
// check.
#include <string>
#include <string_view>

#include "framework/core/result.h"
#include "framework/core/unique_fd.h"

namespace framework {

// Resolves an absolute path as the kernel would on opening it: "." and "..", repeated and
// trailing separators, and every symbolic link are resolved. Below the deepest existing parent
// the remaining components are appended as they are (a path that does not exist yet), with a
// ".." there climbing back into resolution. Fails for a relative path, a path holding NUL and a
// loop of links.
Result<std::string> resolve_path(std::string_view path);

// Opens a path that resolve_path produced without following any symbolic link on the way, so a
// link swapped in after the scope check is refused instead of followed. `flags` as for open(2);
// O_CLOEXEC is always added. Failure: the operating system's text.
Result<UniqueFd> open_resolved(const std::string& resolved, int flags);

}  // namespace framework
