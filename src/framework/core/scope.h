#pragma once
// Path scopes: which local paths a service may reach. A scope is a list of allow and deny glob
// patterns (framework/core/glob.h) over absolute paths; deny wins over allow. Scopes widen at run
// time and never narrow. Thread-safe: each scope keeps its patterns behind its own lock.
//
// Canonical forms: a path is checked in its resolved form (resolve_path, in
// framework/core/path_resolution.h), so a link inside a scope that points outside is outside. A
// pattern is kept in its literal form and, when its literal leading part resolves to something
// else (a linked folder), in that resolved form too, so a file picked under a linked folder still
// matches.
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/result.h"

namespace framework {

class PathScope {
 public:
  PathScope() = default;
  PathScope(const PathScope&) = delete;
  PathScope& operator=(const PathScope&) = delete;
  virtual ~PathScope() = default;

  // A glob pattern; fails for a relative pattern.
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
