#pragma once
// The access rules: which service commands ("plugin:<service>|<command>") a page may call, and
// the configured path scopes of the file-system service and of the asset protocol. The tables
// are fixed at build time (config/access.json) and never change; only the run-time scopes
// (FsScope, AssetScope in managed state) widen, through the widen_* functions below, which
// the native dialogs and file drops call.
//
// The back end's own commands (names without "plugin:") are outside these rules.
//
// Thread-safety: AccessControl is immutable after construction apart from the caller resolver,
// which is set once at start-up; any thread may check.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/dispatcher.h"
#include "framework/core/result.h"
#include "framework/core/scope.h"

namespace framework::services {

enum class ExecutionContext { Local, Remote };

struct Grant {
  ExecutionContext context = ExecutionContext::Local;
  std::vector<std::string> urls;       // remote grants: patterns of page URLs
  std::vector<std::string> windows;    // patterns of the calling window's label
  std::vector<std::string> webviews;   // patterns of the calling web view's label
  std::optional<std::uint32_t> scope;  // a number of the scope-record table
};

// Allow and deny lists of JSON-like scope values. A file-system entry is {"path": pattern}.
struct ScopeValues {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

struct AccessRules {
  std::map<std::string, std::vector<Grant>> allowed;
  std::map<std::string, std::vector<Grant>> denied;
  std::map<std::uint32_t, ScopeValues> scopes;
  std::map<std::string, ScopeValues> global_scopes;  // by service name
  std::vector<std::string> asset_allow;              // path patterns
  std::vector<std::string> asset_deny;
};

// Fails with a text naming the offending key. Path patterns must be absolute or start with
// "$APPDATA" (the application data directory). Grants for the back end's own commands are
// not supported (the dispatcher never checks them), so "ownCommandsNeedGrants" must be false.
Result<AccessRules> parse_access_rules(std::string_view json_text);

// The page that made a call.
struct Caller {
  std::string window_label;
  std::string webview_label;
  bool local = true;  // the page was served by the application itself
  std::string url;    // the page's address, for remote grants
};

class AccessControl {
 public:
  using CallerResolver = std::function<Caller(const Invocation&)>;

  // `app_data_dir` expands "$APPDATA"; without it such patterns admit nothing.
  AccessControl(AccessRules rules, std::optional<std::filesystem::path> app_data_dir);

  // How a call's page is told: set by the window layer, which knows what its web view shows.
  // Until set, a call counts as coming from a local page in a web view labelled like its window.
  void set_caller_resolver(CallerResolver resolver);
  Caller caller_of(const Invocation& invocation) const;

  // Nothing when the command may run; otherwise "Command <identifier> not allowed by ACL".
  std::optional<std::string> check(const std::string& identifier, const Caller& caller) const;

  // The file-system service's path rule for a granted command: `path` is resolved; a deny
  // pattern of any scope refuses it; an allow pattern of the run-time scope, of the service's
  // global scope or of a scope record of a matching grant admits it. Gives the resolved path,
  // or "forbidden path: <path>".
  Result<std::string> check_fs_path(const std::string& identifier, const Caller& caller,
                                    const FsScope& runtime, std::string_view path) const;

  // Adds the configured asset-protocol patterns to `scope`.
  void configure_asset_scope(AssetScope& scope) const;

 private:
  std::vector<const Grant*> matching(const std::map<std::string, std::vector<Grant>>& table,
                                     const std::string& identifier, const Caller& caller) const;

  AccessRules rules_;
  std::optional<std::filesystem::path> app_data_dir_;
  std::map<std::string, std::unique_ptr<PathScope>> global_fs_;  // by service name
  std::map<std::uint32_t, std::unique_ptr<PathScope>> records_fs_;
  mutable std::mutex resolver_mutex_;
  CallerResolver resolver_;
};

// Builds this run's access control ("$APPDATA" from paths::app_data_dir()), keeps it in managed
// state together with the run-time FsScope and AssetScope (reusing those already managed; the
// asset scope gets its configured patterns), and installs it as the dispatcher's check of
// service commands. Call once, at start-up, before the first call is dispatched.
std::shared_ptr<AccessControl> install_access_control(Dispatcher& dispatcher, const AppHandle& app,
                                                      AccessRules rules);

// Run-time widening, as the user's choices demand; each adds literal paths and removes nothing.
// Missing scopes in managed state are skipped.
// Files picked in the open dialog: each file, in both scopes.
void widen_for_opened_files(const AppHandle& app, const std::vector<std::string>& files);
// Folders picked in the open dialog: the file-system scope gets each folder with its direct
// entries (everything below with `recursive`); the asset scope each folder with everything
// below it.
void widen_for_opened_folders(const AppHandle& app, const std::vector<std::string>& folders,
                              bool recursive);
// The path chosen in the save dialog, in both scopes.
void widen_for_saved_path(const AppHandle& app, const std::string& path);
// Dropped paths, in both scopes: a folder with everything below it, anything else itself.
void widen_for_dropped_paths(const AppHandle& app, const std::vector<std::string>& paths);

}  // namespace framework::services
