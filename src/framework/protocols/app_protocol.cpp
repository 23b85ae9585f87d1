#include "framework/protocols/app_protocol.h"

#include <array>

#include "framework/protocols/content_type.h"
#include "text/ascii.h"
#include "text/percent_encoding.h"

namespace framework::protocols {

bool is_app_page(std::string_view uri, std::string_view dev_url) {
  const auto under = [&](std::string_view origin) {
    return !origin.empty() && uri.starts_with(origin) &&
           (uri.size() == origin.size() || uri[origin.size()] == '/');
  };
  while (dev_url.ends_with('/')) dev_url.remove_suffix(1);
  return under(kAppOrigin) || under(dev_url);
}

bool is_app_navigation(std::string_view uri, std::string_view dev_url) {
  return uri == "about:blank" || uri == "about:srcdoc" || is_app_page(uri, dev_url);
}

std::string AppProtocol::key_of(std::string_view path) {
  // Decoding happens before the slash is stripped, so "/docs/" gives "/docs" and "/" gives "",
  // which becomes "/index.html".
  std::string key = percent_decode(path);
  if (!key.empty() && key.back() == '/') key.pop_back();
  if (key.empty()) return "/index.html";
  return key;
}

SchemeResponse AppProtocol::handle(const SchemeRequest& request) const {
  const std::string key = key_of(request.path);
  // For "/docs" the tries are "/docs", "/docs.html", "/docs/index.html" and "/index.html", in that
  // order.
  const std::array<std::string, 4> candidates{key, key + ".html", key + "/index.html",
                                              "/index.html"};
  for (const std::string& candidate : candidates) {
    auto bytes = assets_.get(candidate);
    if (!bytes) continue;
    SchemeResponse response;
    response.content_type = content_type_for(candidate, *bytes);
    if (candidate.ends_with(".html")) {
      // The script hashes are looked up by the name that was found, not the name requested.
      const auto hashes = assets_.page_script_hashes(candidate);
      response.headers.emplace_back("Content-Security-Policy",
                                    policy_.with_script_sources(hashes).to_string());
    }
    response.body = std::move(*bytes);
    return response;
  }
  SchemeResponse missing;
  missing.status = 404;
  missing.content_type = "text/plain";
  return missing;
}

}  // namespace framework::protocols
