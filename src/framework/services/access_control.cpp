/*
 * Parses the JSON access rules into fixed tables, then answers two questions for each service
 * call: whether the command may run for the calling page, and whether a file-system path is
 * admitted. Scope values become PathScope objects once, in the constructor, with "$APPDATA"
 * expanded; check_fs_path combines them with the run-time FsScope. install_access_control wires
 * the checker into the dispatcher and managed state, and the widen_* functions add user-chosen
 * paths to the run-time FsScope and AssetScope.
 */
#include "framework/services/access_control.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <charconv>

#include "framework/core/glob.h"
#include "framework/core/path_resolution.h"
#include "framework/core/paths.h"

namespace framework::services {

namespace {

constexpr std::string_view kAppDataVariable = "$APPDATA";

// Accepts "/..." and "$APPDATA" alone or followed by "/"; "$APPDATAX/a", "data/a" and an empty
// pattern fail.
Status check_pattern(const std::string& pattern, const std::string& where) {
  if (pattern.starts_with('/')) return {};
  if (pattern.starts_with(kAppDataVariable) &&
      (pattern.size() == kAppDataVariable.size() || pattern[kAppDataVariable.size()] == '/')) {
    return {};
  }
  return fail(
      fmt::format("{}: \"{}\" is neither an absolute path nor below $APPDATA", where, pattern));
}

// Fails on a non-list or on any non-text element; an empty list gives an empty vector.
Result<std::vector<std::string>> string_list(const Json& node, const std::string& where) {
  if (!node.is_array()) return fail(where + ": not a list");
  std::vector<std::string> out;
  for (const auto& v : node) {
    if (!v.is_string()) return fail(where + ": not a list of texts");
    out.push_back(v.get<std::string>());
  }
  return out;
}

// The context is required and must be "local" or "remote". "urls" is read only for remote grants,
// so a local grant ignores any it has. Missing windows and webviews stay empty, and a grant with
// both empty matches no caller.
Result<Grant> parse_grant(const Json& node, const std::string& where) {
  if (!node.is_object()) return fail(where + ": not an object");
  Grant g;
  const auto context = node.value("context", std::string());
  if (context == "local") {
    g.context = ExecutionContext::Local;
  } else if (context == "remote") {
    g.context = ExecutionContext::Remote;
    auto urls = string_list(node.value("urls", Json::array()), where + ".urls");
    if (!urls) return fail(urls.error());
    g.urls = std::move(*urls);
  } else {
    return fail(where + ".context: \"local\" or \"remote\" expected");
  }
  auto windows = string_list(node.value("windows", Json::array()), where + ".windows");
  if (!windows) return fail(windows.error());
  g.windows = std::move(*windows);
  auto webviews = string_list(node.value("webviews", Json::array()), where + ".webviews");
  if (!webviews) return fail(webviews.error());
  g.webviews = std::move(*webviews);
  // A null scope counts as absent; only an unsigned integer is taken as a record number.
  if (auto it = node.find("scope"); it != node.end() && !it->is_null()) {
    if (!it->is_number_unsigned()) return fail(where + ".scope: not a record number");
    g.scope = it->get<std::uint32_t>();
  }
  return g;
}

// Keys must look like "plugin:<service>|<command>". Grants are appended in list order, and an
// identifier whose list is empty gets no entry at all, the same as being absent.
Result<std::map<std::string, std::vector<Grant>>> parse_table(const Json& node,
                                                              const std::string& where) {
  if (!node.is_object()) return fail(where + ": not an object");
  std::map<std::string, std::vector<Grant>> table;
  for (const auto& [identifier, grants] : node.items()) {
    if (!identifier.starts_with("plugin:") || identifier.find('|') == std::string::npos) {
      return fail(fmt::format("{}: \"{}\" is not a service command identifier", where, identifier));
    }
    if (!grants.is_array()) return fail(where + "." + identifier + ": not a list of grants");
    for (std::size_t i = 0; i < grants.size(); ++i) {
      auto g = parse_grant(grants[i], fmt::format("{}.{}[{}]", where, identifier, i));
      if (!g) return fail(g.error());
      table[identifier].push_back(std::move(*g));
    }
  }
  return table;
}

// Only file-system entries (objects with "path") are checked; any other value is stored unchanged
// in allow or deny for services that read it.
Result<ScopeValues> parse_scope(const Json& node, const std::string& where) {
  if (!node.is_object()) return fail(where + ": not an object");
  ScopeValues s;
  for (const char* key : {"allow", "deny"}) {
    const Json list = node.value(key, Json::array());
    if (!list.is_array()) return fail(fmt::format("{}.{}: not a list", where, key));
    for (const auto& v : list) {
      if (v.is_object() && v.contains("path")) {
        if (!v["path"].is_string())
          return fail(fmt::format("{}.{}: a path must be a text", where, key));
        if (auto ok = check_pattern(v["path"].get<std::string>(), where + "." + key); !ok)
          return fail(ok.error());
      }
      (std::string_view(key) == "allow" ? s.allow : s.deny).push_back(v);
    }
  }
  return s;
}

std::optional<std::string> expand(const std::string& pattern,
                                  const std::optional<std::filesystem::path>& app_data) {
  if (!pattern.starts_with(kAppDataVariable)) return pattern;
  if (!app_data) return std::nullopt;
  return glob::escape(app_data->native()) + pattern.substr(kAppDataVariable.size());
}

std::unique_ptr<PathScope> fs_scope_of(const ScopeValues& values,
                                       const std::optional<std::filesystem::path>& app_data) {
  auto scope = std::make_unique<PathScope>();
  auto add = [&](const std::vector<Json>& list, bool allow) {
    for (const auto& v : list) {
      if (!v.is_object() || !v.contains("path")) continue;  // not a file-system entry
      auto p = expand(v["path"].get<std::string>(), app_data);
      if (!p) continue;
      if (allow) {
        (void)scope->allow_pattern(*p);
      } else {
        (void)scope->deny_pattern(*p);
      }
    }
  };
  add(values.allow, true);
  add(values.deny, false);
  return scope;
}

bool any_matches(const std::vector<std::string>& patterns, const std::string& value) {
  for (const auto& p : patterns) {
    if (glob::matches_name(p, value)) return true;
  }
  return false;
}

// "plugin:fs|read" gives "fs"; an identifier without the prefix or without the bar gives an empty
// name.
std::string service_of(const std::string& identifier) {
  constexpr std::string_view kPrefix = "plugin:";
  const auto bar = identifier.find('|');
  if (!identifier.starts_with(kPrefix) || bar == std::string::npos) return {};
  return identifier.substr(kPrefix.size(), bar - kPrefix.size());
}

}  // namespace

Result<AccessRules> parse_access_rules(std::string_view json_text) {
  const Json doc = Json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("the access rules are not a JSON object");
  AccessRules rules;
  if (doc.value("ownCommandsNeedGrants", false)) {
    return fail(
        "ownCommandsNeedGrants: the back end's own commands are not checked against grants");
  }
  auto allowed = parse_table(doc.value("allowedCommands", Json::object()), "allowedCommands");
  if (!allowed) return fail(allowed.error());
  rules.allowed = std::move(*allowed);
  auto denied = parse_table(doc.value("deniedCommands", Json::object()), "deniedCommands");
  if (!denied) return fail(denied.error());
  rules.denied = std::move(*denied);

  const Json scopes = doc.value("scopes", Json::object());
  if (!scopes.is_object()) return fail("scopes: not an object");
  // Record keys must be whole decimal numbers within 32 bits: "12" parses, while "12a", "-1" and
  // "4294967296" fail. Keys such as "1" and "01" name the same record, and the later assignment
  // replaces the earlier.
  for (const auto& [number, node] : scopes.items()) {
    std::uint32_t n = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (ec != std::errc() || end != number.data() + number.size()) {
      return fail("scopes: \"" + number + "\" is not a record number");
    }
    auto s = parse_scope(node, "scopes." + number);
    if (!s) return fail(s.error());
    rules.scopes[n] = std::move(*s);
  }
  // Runs only once all records are read; a grant in either table naming a missing record fails the
  // whole parse.
  for (const auto* table : {&rules.allowed, &rules.denied}) {
    for (const auto& [identifier, grants] : *table) {
      for (const auto& g : grants) {
        if (g.scope && !rules.scopes.contains(*g.scope)) {
          return fail(fmt::format("{}: scope record {} does not exist", identifier, *g.scope));
        }
      }
    }
  }

  const Json globals = doc.value("globalScopes", Json::object());
  if (!globals.is_object()) return fail("globalScopes: not an object");
  for (const auto& [service, node] : globals.items()) {
    auto s = parse_scope(node, "globalScopes." + service);
    if (!s) return fail(s.error());
    rules.global_scopes[service] = std::move(*s);
  }

  const Json asset = doc.value("assetProtocolScope", Json::object());
  if (!asset.is_object()) return fail("assetProtocolScope: not an object");
  for (const char* key : {"allow", "deny"}) {
    auto list =
        string_list(asset.value(key, Json::array()), std::string("assetProtocolScope.") + key);
    if (!list) return fail(list.error());
    for (const auto& p : *list) {
      if (auto ok = check_pattern(p, std::string("assetProtocolScope.") + key); !ok)
        return fail(ok.error());
    }
    (std::string_view(key) == "allow" ? rules.asset_allow : rules.asset_deny) = std::move(*list);
  }
  return rules;
}

// Builds one PathScope per global scope and per scope record up front, so path checks only look
// them up; their "$APPDATA" patterns use the directory given here.
AccessControl::AccessControl(AccessRules rules, std::optional<std::filesystem::path> app_data_dir)
    : rules_(std::move(rules)), app_data_dir_(std::move(app_data_dir)) {
  for (const auto& [service, values] : rules_.global_scopes)
    global_fs_[service] = fs_scope_of(values, app_data_dir_);
  for (const auto& [number, values] : rules_.scopes)
    records_fs_[number] = fs_scope_of(values, app_data_dir_);
}

void AccessControl::set_caller_resolver(CallerResolver resolver) {
  std::lock_guard lock(resolver_mutex_);
  resolver_ = std::move(resolver);
}

// The resolver is copied under the lock and called outside it, so a slow resolver never blocks
// set_caller_resolver and a replacement cannot destroy the function while it runs. Without a
// resolver the call counts as local, with the window label as web-view label and an empty URL.
Caller AccessControl::caller_of(const Invocation& invocation) const {
  CallerResolver resolver;
  {
    std::lock_guard lock(resolver_mutex_);
    resolver = resolver_;
  }
  if (resolver) return resolver(invocation);
  return Caller{invocation.window_label, invocation.window_label, true, {}};
}

// Grants for identifier whose context fits the caller and whose window or web-view patterns match.
// A local grant needs a local caller; a remote grant needs a non-local caller whose URL matches
// one of its patterns. The pointers refer into rules_, which never changes after construction.
std::vector<const Grant*> AccessControl::matching(
    const std::map<std::string, std::vector<Grant>>& table, const std::string& identifier,
    const Caller& caller) const {
  std::vector<const Grant*> out;
  auto it = table.find(identifier);
  if (it == table.end()) return out;
  for (const auto& g : it->second) {
    const bool context_ok = g.context == ExecutionContext::Local
                                ? caller.local
                                : !caller.local && any_matches(g.urls, caller.url);
    if (!context_ok) continue;
    if (any_matches(g.windows, caller.window_label) ||
        any_matches(g.webviews, caller.webview_label)) {
      out.push_back(&g);
    }
  }
  return out;
}

// Deny wins: one matching deny grant refuses the call even when allow grants also match. Otherwise
// at least one matching allow grant is required, so a command missing from the allowed table is
// refused.
std::optional<std::string> AccessControl::check(const std::string& identifier,
                                                const Caller& caller) const {
  const std::string refusal = "Command " + identifier + " not allowed by ACL";
  if (!matching(rules_.denied, identifier, caller).empty()) return refusal;
  if (matching(rules_.allowed, identifier, caller).empty()) return refusal;
  return std::nullopt;
}

Result<std::string> AccessControl::check_fs_path(const std::string& identifier,
                                                 const Caller& caller, const FsScope& runtime,
                                                 std::string_view path) const {
  const std::string forbidden = "forbidden path: " + std::string(path);
  // A path that does not resolve is refused before any scope is consulted.
  auto resolved = resolve_path(path);
  if (!resolved) return fail(forbidden);

  // The run-time scope always takes part; the service's global scope and the records of matching
  // allow grants join it. Records named only by deny grants are not consulted here.
  std::vector<const PathScope*> scopes{&runtime};
  if (auto it = global_fs_.find(service_of(identifier)); it != global_fs_.end())
    scopes.push_back(it->second.get());
  for (const Grant* g : matching(rules_.allowed, identifier, caller)) {
    if (!g->scope) continue;
    if (auto it = records_fs_.find(*g->scope); it != records_fs_.end())
      scopes.push_back(it->second.get());
  }
  // Every deny pattern is checked before any allow pattern, so a deny in one scope beats an allow
  // in another.
  for (const PathScope* s : scopes) {
    if (s->denies(*resolved)) return fail(forbidden);
  }
  for (const PathScope* s : scopes) {
    if (s->allows(*resolved)) return *resolved;
  }
  return fail(forbidden);
}

// Patterns expand as for the file-system scopes, so "$APPDATA" patterns are dropped when no
// directory is known; results of adding are ignored.
void AccessControl::configure_asset_scope(AssetScope& scope) const {
  for (const auto& p : rules_.asset_allow) {
    if (auto e = expand(p, app_data_dir_)) (void)scope.allow_pattern(*e);
  }
  for (const auto& p : rules_.asset_deny) {
    if (auto e = expand(p, app_data_dir_)) (void)scope.deny_pattern(*e);
  }
}

// The shared_ptr captured by the check lambda keeps the access control alive for as long as the
// dispatcher holds the check. The asset patterns go into whichever AssetScope app.state returns
// after manage, so one managed earlier receives them.
std::shared_ptr<AccessControl> install_access_control(Dispatcher& dispatcher, const AppHandle& app,
                                                      AccessRules rules) {
  std::optional<std::filesystem::path> app_data;
  if (auto dir = paths::app_data_dir()) app_data = std::move(*dir);
  auto access = std::make_shared<AccessControl>(std::move(rules), std::move(app_data));
  app.manage(access);
  app.manage(std::make_shared<FsScope>());  // keeps one already managed
  app.manage(std::make_shared<AssetScope>());
  access->configure_asset_scope(app.state<AssetScope>());
  dispatcher.set_access_check([access](const Invocation& inv) -> std::optional<std::string> {
    return access->check(inv.command, access->caller_of(inv));
  });
  return access;
}

namespace {

// Calls f with the FsScope (flag true), then the AssetScope (flag false), skipping any that is not
// managed.
template <class F>
void for_each_scope(const AppHandle& app, F&& f) {
  if (auto* s = app.try_state<FsScope>()) f(*s, true);
  if (auto* s = app.try_state<AssetScope>()) f(*s, false);
}

}  // namespace

void widen_for_opened_files(const AppHandle& app, const std::vector<std::string>& files) {
  for_each_scope(app, [&](PathScope& scope, bool) {
    for (const auto& f : files) (void)scope.allow_file(f);
  });
}

void widen_for_opened_folders(const AppHandle& app, const std::vector<std::string>& folders,
                              bool recursive) {
  for_each_scope(app, [&](PathScope& scope, bool is_fs) {
    // The asset scope always gets the whole tree; only the file-system scope follows recursive.
    for (const auto& f : folders) (void)scope.allow_directory(f, is_fs ? recursive : true);
  });
}

void widen_for_saved_path(const AppHandle& app, const std::string& path) {
  for_each_scope(app, [&](PathScope& scope, bool) { (void)scope.allow_file(path); });
}

void widen_for_dropped_paths(const AppHandle& app, const std::vector<std::string>& paths) {
  // Each path is examined once, before either scope is touched, so both scopes treat it alike. A
  // path that cannot be examined counts as a file; stat follows symbolic links, so a link to a
  // folder counts as a folder.
  std::vector<bool> is_dir;
  for (const auto& p : paths) {
    struct stat st {};
    is_dir.push_back(::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  }
  for_each_scope(app, [&](PathScope& scope, bool) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (is_dir[i]) {
        (void)scope.allow_directory(paths[i], true);
      } else {
        (void)scope.allow_file(paths[i]);
      }
    }
  });
}

}  // namespace framework::services
