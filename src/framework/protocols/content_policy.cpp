/*
 * Holds a content-security policy as ordered directives. from_lists builds it from configuration
 * lists, resolve swaps the symbolic loopback sources for concrete origins once the asset port is
 * known, with_script_sources appends page script sources, and to_string renders the header value.
 */
#include "framework/protocols/content_policy.h"

#include <fmt/format.h>

namespace framework::protocols {

ContentPolicy ContentPolicy::from_lists(std::span<const std::vector<std::string>> directives) {
  ContentPolicy out;
  for (const std::vector<std::string>& d : directives) {
    if (d.empty()) continue;
    // The first item is the name and the rest are its sources: ["img-src", "'self'",
    // "$ASSET_LOOPBACK_HTTP"] becomes img-src with two sources.
    out.directives.push_back({d.front(), std::vector<std::string>(d.begin() + 1, d.end())});
  }
  return out;
}

ContentPolicy ContentPolicy::resolve(std::optional<std::uint16_t> asset_port) const {
  ContentPolicy out;
  for (const PolicyDirective& d : directives) {
    PolicyDirective r{d.name, {}};
    for (const std::string& s : d.sources) {
      if (s == kAssetLoopbackHttp || s == kAssetLoopbackHttps) {
        // While no asset port is known the source is dropped, but its directive stays, even if it
        // is left with no sources.
        if (!asset_port) continue;
        r.sources.push_back(fmt::format("{}://127.0.0.1:{}",
                                        s == kAssetLoopbackHttp ? "http" : "https", *asset_port));
      } else if (s == kIpcLoopbackHttp) {
        r.sources.emplace_back("http://ipc.localhost");
      } else if (s == kIpcLoopbackHttps) {
        r.sources.emplace_back("https://ipc.localhost");
      } else {
        r.sources.push_back(s);
      }
    }
    out.directives.push_back(std::move(r));
  }
  return out;
}

ContentPolicy ContentPolicy::with_script_sources(std::span<const std::string_view> sources) const {
  ContentPolicy out = *this;
  PolicyDirective* script = nullptr;
  for (PolicyDirective& d : out.directives) {
    // When several directives are named script-src, the last one gets the new sources.
    if (d.name == "script-src") script = &d;
  }
  if (script == nullptr) {
    out.directives.push_back({"script-src", {"'self'"}});
    // The pointer is taken after push_back, so no later growth of the vector can leave it dangling
    // before the loop below.
    script = &out.directives.back();
  }
  for (std::string_view s : sources) script->sources.emplace_back(s);
  return out;
}

std::string ContentPolicy::to_string() const {
  std::string out;
  for (const PolicyDirective& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const std::string& s : d.sources) {
      out += ' ';
      out += s;
    }
  }
  return out;
}

}  // namespace framework::protocols
