#pragma once
// The content-security policy: directives in their configured order, each with its sources in
// order. The configuration names the loopback origins symbolically, because the asset
// protocol's port is only known once its server listens; `resolve` renders them for this run.
// Values; any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace framework::protocols {

// Symbolic sources that the configuration may use.
inline constexpr std::string_view kAssetLoopbackHttp = "$ASSET_LOOPBACK_HTTP";
inline constexpr std::string_view kAssetLoopbackHttps = "$ASSET_LOOPBACK_HTTPS";
inline constexpr std::string_view kIpcLoopbackHttp = "$IPC_LOOPBACK_HTTP";
inline constexpr std::string_view kIpcLoopbackHttps = "$IPC_LOOPBACK_HTTPS";

struct PolicyDirective {
  std::string name;
  std::vector<std::string> sources;
  friend bool operator==(const PolicyDirective&, const PolicyDirective&) = default;
};

struct ContentPolicy {
  std::vector<PolicyDirective> directives;

  // The policy of configured directives, each a name followed by its sources; an empty one
  // (which the configuration refuses) is left out.
  static ContentPolicy from_lists(std::span<const std::vector<std::string>> directives);

  // The policy of this run: the asset origins become http(s)://127.0.0.1:PORT, or are left
  // out while no asset server listens (nullopt); the IPC origins are the inert
  // http(s)://ipc.localhost (the bridge uses script messages, not HTTP).
  ContentPolicy resolve(std::optional<std::uint16_t> asset_port) const;
  // Adds script sources for a served page: to "script-src" when the policy has one, else to a
  // new "script-src" that starts with "'self'". Style sources are never touched.
  ContentPolicy with_script_sources(std::span<const std::string_view> sources) const;
  // "name src src; name src".
  std::string to_string() const;
};

}  // namespace framework::protocols
