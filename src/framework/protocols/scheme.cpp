/*
 * Header look-up for scheme values: a linear scan returning the first name equal without ASCII
 * case, so later duplicates are never seen.
 */
#include "framework/protocols/scheme.h"

#include "text/ascii.h"

namespace framework::protocols {

const std::string* find_header(const HeaderList& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (ascii_iequals(k, name)) return &v;
  }
  return nullptr;
}

const std::string* SchemeResponse::header(std::string_view name) const {
  return find_header(headers, name);
}

}  // namespace framework::protocols
