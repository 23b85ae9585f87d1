#pragma once
// Path scopes: which local paths a service may reach. A scope is a list of allow and deny glob
// patterns over absolute paths; deny wins over allow. Scopes widen at run time and never
// narrow. Thread-safe: each scope keeps its patterns behind its own lock.
//
// Pattern syntax, matched component by component (never across "/"):
//   "**"  a whole component: any number of components, none included;
//   "*"   any run of characters inside one component ("*" alone is exactly one component);
//   "?"   one character; "[abc]", "[a-z]", "[!abc]" one character of (not of) a set;
//   "\x"  the character x itself.
// Wildcards match names that begin with a dot like any other name.
//
// Canonical forms: a path is checked in its resolved form (see resolve_path), so a link inside
// a scope that points outside is outside. A pattern is kept in its literal form and, when its
// literal leading part resolves to something else (a linked folder), in that resolved form too,
// so a file picked under a linked folder still matches.
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/result.h"
#include "framework/core/unique_fd.h"

namespace framework {

namespace glob {
// Escapes every character that has a meaning in patterns, so the result matches only `literal`.
std::string escape(std::string_view literal);
// The inverse of escape() for text without wildcards.
std::string unescape(std::string_view pattern);
// Whole-path match of an absolute pattern against an absolute path.
bool matches(std::string_view pattern, std::string_view path);
// Match of one name (no "/" semantics), such as a window label against "main".
bool matches_name(std::string_view pattern, std::string_view name);
}  // namespace glob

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

class PathScope {
 public:
  PathScope() = default;
  PathScope(const PathScope&) = delete;
  PathScope& operator=(const PathScope&) = delete;
  virtual ~PathScope() = default;

  // A glob pattern as above; fails for a relative pattern.
  Status allow_pattern(std::string_view pattern);
  Status deny_pattern(std::string_view pattern);
  // Literal paths (their glob characters escaped). A file allows itself; a folder allows itself
  // and its direct entries, or everything below it when `recursive`.
  Status allow_file(const std::filesystem::path& file);
  Status allow_directory(const std::filesystem::path& dir, bool recursive);

  // Resolves `path` and checks it: false when it cannot be resolved, matches a deny pattern or
  // matches no allow pattern.
  bool is_allowed(const std::filesystem::path& path) const;

  // Checks of an already resolved path, for a caller that combines several scopes.
  bool denies(std::string_view resolved) const;
  bool allows(std::string_view resolved) const;

 private:
  Status add(std::vector<std::string>& list, std::string_view pattern);

  mutable std::mutex mutex_;
  std::vector<std::string> allow_;
  std::vector<std::string> deny_;
};

// The file-system service's run-time scope (start-up hook, dialogs and drops widen it). The
// service's configured scopes live with the access rules.
class FsScope : public PathScope {};

// The asset protocol's scope: what local files the web view may load.
class AssetScope : public PathScope {};

}  // namespace framework
