#include "framework/protocols/scheme.h"

#include <strings.h>

namespace framework::protocols {

const std::string* SchemeResponse::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (k.size() == name.size() && strncasecmp(k.data(), name.data(), k.size()) == 0) return &v;
  }
  return nullptr;
}

}  // namespace framework::protocols
