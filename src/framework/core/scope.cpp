#include "framework/core/scope.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <deque>

#include "framework/core/errors.h"

namespace framework {

namespace {

constexpr std::string_view kSpecial = "\\*?[]";

// Splits at "/" and drops empty components, so "//" and a trailing "/" count for nothing.
std::vector<std::string_view> components(std::string_view text) {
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

// One character of a name: a Unicode code point, or a stray byte of invalid UTF-8 (kept apart
// from every code point), so "?" and sets take whole characters.
constexpr char32_t kStrayByte = 0x110000;

char32_t next_char(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = b0 < 0x80           ? 1
                    : (b0 >> 5) == 0x6  ? 2
                    : (b0 >> 4) == 0xE  ? 3
                    : (b0 >> 3) == 0x1E ? 4
                                        : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return kStrayByte + b0;
  }
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kStrayByte + b0;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += len;
  return cp;
}

// Parses a set starting at pattern[i] == '['. Returns false (and leaves i) when the set is not
// closed, in which case "[" is an ordinary character.
bool match_set(std::string_view pattern, std::size_t& i, char32_t c, bool& matched) {
  std::size_t k = i + 1;
  bool negate = false;
  if (k < pattern.size() && (pattern[k] == '!' || pattern[k] == '^')) {
    negate = true;
    ++k;
  }
  bool found = false;
  bool first = true;
  while (k < pattern.size() && (pattern[k] != ']' || first)) {
    first = false;
    if (pattern[k] == '\\' && k + 1 < pattern.size()) ++k;
    const char32_t lo = next_char(pattern, k);
    char32_t hi = lo;
    if (k + 1 < pattern.size() && pattern[k] == '-' && pattern[k + 1] != ']') {
      ++k;
      if (pattern[k] == '\\' && k + 1 < pattern.size()) ++k;
      hi = next_char(pattern, k);
    }
    if (lo <= c && c <= hi) found = true;
  }
  if (k >= pattern.size()) return false;
  i = k + 1;
  matched = found != negate;
  return true;
}

// Matches one pattern component against one name; wildcards never see a "/".
bool match_component(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star_p = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size()) {
      const char pc = pattern[p];
      if (pc == '*') {
        while (p < pattern.size() && pattern[p] == '*') ++p;
        star_p = p;
        star_n = n;
        continue;
      }
      std::size_t n_next = n;
      const char32_t c = next_char(name, n_next);
      bool ok = false;
      std::size_t p_next = p;
      if (pc == '?') {
        ok = true;
        ++p_next;
      } else if (pc == '[' && match_set(pattern, p_next, c, ok)) {
        // p_next moved past the set
      } else {
        if (pc == '\\' && p + 1 < pattern.size()) ++p_next;
        ok = next_char(pattern, p_next) == c;
      }
      if (ok) {
        p = p_next;
        n = n_next;
        continue;
      }
    }
    if (star_p == std::string_view::npos) return false;
    // Let the last "*" take one more character and retry from there.
    std::size_t advanced = star_n;
    next_char(name, advanced);
    star_n = advanced;
    n = advanced;
    p = star_p;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool has_wildcard(std::string_view component) {
  for (std::size_t i = 0; i < component.size(); ++i) {
    const char c = component[i];
    if (c == '\\') {
      ++i;
    } else if (c == '*' || c == '?' || c == '[') {
      return true;
    }
  }
  return false;
}

bool match_components(const std::vector<std::string_view>& pat,
                      const std::vector<std::string_view>& path) {
  std::size_t p = 0, s = 0;
  std::size_t star = std::string_view::npos, mark = 0;
  while (s < path.size()) {
    if (p < pat.size() && pat[p] == "**") {
      star = p++;
      mark = s;
      continue;
    }
    if (p < pat.size() && match_component(pat[p], path[s])) {
      ++p;
      ++s;
      continue;
    }
    if (star == std::string_view::npos) return false;
    p = star + 1;
    s = ++mark;
  }
  while (p < pat.size() && pat[p] == "**") ++p;
  return p == pat.size();
}

std::string join(const std::vector<std::string>& parts) {
  if (parts.empty()) return "/";
  std::string out;
  for (const auto& part : parts) {
    out += '/';
    out += part;
  }
  return out;
}

}  // namespace

namespace glob {

std::string escape(std::string_view literal) {
  std::string out;
  out.reserve(literal.size());
  for (char c : literal) {
    if (kSpecial.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string unescape(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
    out += pattern[i];
  }
  return out;
}

bool matches(std::string_view pattern, std::string_view path) {
  if (!pattern.starts_with('/') || !path.starts_with('/')) return false;
  return match_components(components(pattern), components(path));
}

bool matches_name(std::string_view pattern, std::string_view name) {
  return match_component(pattern, name);
}

}  // namespace glob

Result<std::string> resolve_path(std::string_view path) {
  if (!path.starts_with('/')) return fail("not an absolute path");
  if (path.find('\0') != std::string_view::npos) return fail("the path holds a NUL character");

  std::deque<std::string> pending;
  for (auto c : components(path)) pending.emplace_back(c);
  std::vector<std::string> done;  // every existing component here is a real folder or file
  std::size_t missing = 0;        // trailing components of `done` that do not exist
  int links = 0;
  while (!pending.empty()) {
    std::string c = std::move(pending.front());
    pending.pop_front();
    if (c == ".") continue;
    if (c == "..") {
      if (!done.empty()) done.pop_back();
      if (missing > 0) --missing;
      continue;
    }
    if (missing > 0) {
      done.push_back(std::move(c));
      ++missing;
      continue;
    }
    done.push_back(c);
    const std::string here = join(done);
    struct stat st {};
    if (::lstat(here.c_str(), &st) != 0) {
      // Not there (or not searchable): the deepest existing parent decides.
      missing = 1;
      continue;
    }
    if (!S_ISLNK(st.st_mode)) continue;
    if (++links > 40) return fail(io_error_text(ELOOP));
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255), '\0');
    for (;;) {
      const ssize_t n = ::readlink(here.c_str(), target.data(), target.size());
      if (n < 0) return fail(io_error_text(errno));
      if (static_cast<std::size_t>(n) < target.size()) {
        target.resize(static_cast<std::size_t>(n));
        break;
      }
      target.resize(target.size() * 2);  // the link grew since lstat
    }
    done.pop_back();
    if (target.starts_with('/')) done.clear();
    auto parts = components(target);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.emplace_front(*it);
  }
  return join(done);
}

Result<UniqueFd> open_resolved(const std::string& resolved, int flags) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, resolved.c_str(), &how, sizeof how);
  if (fd >= 0) return UniqueFd(static_cast<int>(fd));
  if (errno != ENOSYS && errno != EPERM) return fail(io_error_text(errno));
  // Kernels before 5.6 (or a filter that hides openat2): at least the last component.
  const int plain = ::open(resolved.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
  if (plain < 0) return fail(io_error_text(errno));
  return UniqueFd(plain);
}

Status PathScope::add(std::vector<std::string>& list, std::string_view pattern) {
  if (!pattern.starts_with('/'))
    return fail("a scope pattern must be an absolute path: " + std::string(pattern));
  // Literal form: "." and ".." of the leading literal part resolved lexically.
  std::vector<std::string> literal;
  std::vector<std::string> rest;
  for (auto c : components(pattern)) {
    if (rest.empty() && !has_wildcard(c)) {
      if (c == ".") continue;
      if (c == "..") {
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
      if (!head.ends_with('/')) head += '/';
      head += r;
    }
    return head;
  };
  const std::string literal_form = with_rest(join(literal));
  std::string unescaped = "/";
  {
    std::vector<std::string> plain;
    for (const auto& l : literal) plain.push_back(glob::unescape(l));
    unescaped = join(plain);
  }
  std::string resolved_form;
  if (auto resolved = resolve_path(unescaped); resolved && *resolved != unescaped) {
    resolved_form = with_rest(glob::escape(*resolved));
  }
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
  return !denies(*resolved) && allows(*resolved);
}

}  // namespace framework
