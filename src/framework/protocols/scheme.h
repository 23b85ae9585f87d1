#pragma once
// A custom-scheme request and its response as plain values, so protocol handlers are
// functions from one to the other and run without a display. The GTK layer converts.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace framework::protocols {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The value of the first header called `name`, compared without ASCII case, or null.
const std::string* find_header(const HeaderList& headers, std::string_view name);

struct SchemeRequest {
  std::string uri;     // the full URI, host included
  std::string path;    // the URI's path as the web view gives it: still percent-encoded
  std::string method;  // "GET", ...
  HeaderList headers;
};

struct SchemeResponse {
  std::uint16_t status = 200;
  std::string content_type;
  HeaderList headers;
  std::vector<std::uint8_t> body;

  // The value of the first header of this name (compared without case), or null.
  const std::string* header(std::string_view name) const;
};

}  // namespace framework::protocols
