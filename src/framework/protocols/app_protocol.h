#pragma once
// The application protocol (app://localhost/…): serves the embedded interface files. The key
// is the request path, percent-decoded once and without one trailing "/"; an empty key is
// "/index.html". A missing key falls back to key + ".html", key + "/index.html", then
// "/index.html", so every request is answered (404 only if the table lacks a start page).
// HTML pages carry the run's content policy plus a "script-src" of "'self'" and the page's
// script hashes. Immutable after construction; any thread.
#include <string>
#include <string_view>

#include "framework/protocols/content_policy.h"
#include "framework/protocols/embedded_assets.h"
#include "framework/protocols/scheme.h"

namespace framework::protocols {

inline constexpr std::string_view kAppOrigin = "app://localhost";

// Whether `uri` is a page the application served itself: under its own origin, or under the
// development server's when `dev_url` names one.
bool is_app_page(std::string_view uri, std::string_view dev_url);

// Whether a navigation to `uri` stays inside the application: one of its own pages, or
// about:blank / about:srcdoc. Everything else (links, other schemes, dropped files) is refused
// by the web view.
bool is_app_navigation(std::string_view uri, std::string_view dev_url);

class AppProtocol {
 public:
  // REQUIRES: `assets` outlives this object. `policy` is the run's resolved policy.
  AppProtocol(const EmbeddedAssets& assets, ContentPolicy policy)
      : assets_(assets), policy_(std::move(policy)) {}

  SchemeResponse handle(const SchemeRequest& request) const;

  // The key a request path names, before fallbacks.
  static std::string key_of(std::string_view path);

 private:
  const EmbeddedAssets& assets_;
  ContentPolicy policy_;
};

}  // namespace framework::protocols
