/*
 * Builds and checks path scopes. add splits a pattern into a literal leading part and a wildcard
 * rest, then stores the literal form and, when resolution changes the literal part, a second
 * resolved form. is_allowed resolves a path once and tests it against both lists, each under the
 * scope's lock.
 */
#include "framework/core/scope.h"

#include "framework/core/glob.h"
#include "framework/core/path_components.h"
#include "framework/core/path_resolution.h"

namespace framework {

Status PathScope::add(std::vector<std::string>& list, std::string_view pattern) {
  if (!pattern.starts_with('/'))
    return fail("a scope pattern must be an absolute path: " + std::string(pattern));
  // Literal form: "." and ".." of the leading literal part resolved lexically.
  std::vector<std::string> literal;
  std::vector<std::string> rest;
  for (auto c : path_components(pattern)) {
    if (rest.empty() && !glob::has_wildcard(c)) {
      if (c == ".") continue;
      if (c == "..") {
        // A ".." at the root stays at the root.
        if (!literal.empty()) literal.pop_back();
        continue;
      }
      literal.emplace_back(c);
    } else {
      rest.emplace_back(c);
    }
  }
  auto with_rest = [&rest](std::string head) {
    for (const auto& r : rest) {
      // Avoids a doubled slash when the head already ends with "/".
      if (!head.ends_with('/')) head += '/';
      head += r;
    }
    return head;
  };
  const std::string literal_form = with_rest(join_components(literal));
  std::string unescaped = "/";
  {
    std::vector<std::string> plain;
    for (const auto& l : literal) plain.push_back(glob::unescape(l));
    unescaped = join_components(plain);
  }
  std::string resolved_form;
  // The second form is kept only when it differs, so nothing is stored twice; a literal part that
  // fails to resolve keeps only its literal form.
  if (auto resolved = resolve_path(unescaped); resolved && *resolved != unescaped) {
    resolved_form = with_rest(glob::escape(*resolved));
  }
  // The lock is taken only for the pushes; resolution above runs without it.
  std::lock_guard lock(mutex_);
  list.push_back(literal_form);
  if (!resolved_form.empty()) list.push_back(std::move(resolved_form));
  return {};
}

Status PathScope::allow_pattern(std::string_view pattern) { return add(allow_, pattern); }
Status PathScope::deny_pattern(std::string_view pattern) { return add(deny_, pattern); }

Status PathScope::allow_file(const std::filesystem::path& file) {
  return add(allow_, glob::escape(file.native()));
}

Status PathScope::allow_directory(const std::filesystem::path& dir, bool recursive) {
  std::string base = glob::escape(dir.native());
  if (auto s = add(allow_, base); !s) return s;
  while (base.size() > 1 && base.ends_with('/')) base.pop_back();
  return add(allow_, base + (recursive ? "/**" : "/*"));
}

bool PathScope::denies(std::string_view resolved) const {
  std::lock_guard lock(mutex_);
  for (const auto& p : deny_) {
    if (glob::matches(p, resolved)) return true;
  }
  return false;
}

bool PathScope::allows(std::string_view resolved) const {
  std::lock_guard lock(mutex_);
  for (const auto& p : allow_) {
    if (glob::matches(p, resolved)) return true;
  }
  return false;
}

bool PathScope::is_allowed(const std::filesystem::path& path) const {
  auto resolved = resolve_path(path.native());
  if (!resolved) return false;
  // Deny is tested first, so a deny match wins over any allow.
  return !denies(*resolved) && allows(*resolved);
}

}  // namespace framework
