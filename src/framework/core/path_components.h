#pragma once
// An absolute path as a list of components, the form in which the glob engine matches, path
// resolution walks and scopes take patterns apart. Lexical only: nothing here reads the disk.
#include <string>
#include <string_view>
#include <vector>

namespace framework {

// Splits at "/" and drops empty components, so "//" and a trailing "/" count for nothing.
inline std::vector<std::string_view> path_components(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find('/', i);
    if (j == std::string_view::npos) j = text.size();
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// The absolute path of `parts`: "/" for none.
inline std::string join_components(const std::vector<std::string>& parts) {
  if (parts.empty()) return "/";
  std::string out;
  for (const auto& part : parts) {
    out += '/';
    out += part;
  }
  return out;
}

}  // namespace framework
