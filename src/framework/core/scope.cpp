#include "framework/core/scope.h"

namespace framework {

namespace {

std::filesystem::path normal(const std::filesystem::path& p) {
  auto n = p.lexically_normal();
  if (n.has_filename() || n == n.root_path()) return n;
  return n.parent_path();  // drop a trailing separator
}

bool is_within(const std::filesystem::path& base, const std::filesystem::path& p) {
  auto b = base.begin(), pe = p.begin();
  for (; b != base.end(); ++b, ++pe) {
    if (pe == p.end() || *b != *pe) return false;
  }
  return true;
}

}  // namespace

void FsScope::allow_directory(const std::filesystem::path& dir, bool recursive) {
  std::lock_guard lock(mutex_);
  allowed_.push_back({normal(dir), recursive ? Kind::Tree : Kind::Children});
}

void FsScope::allow_file(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  allowed_.push_back({normal(file), Kind::File});
}

bool FsScope::is_allowed(const std::filesystem::path& raw) const {
  if (!raw.is_absolute()) return false;
  auto p = normal(raw);
  std::lock_guard lock(mutex_);
  for (const auto& e : allowed_) {
    switch (e.kind) {
      case Kind::File:
        if (p == e.path) return true;
        break;
      case Kind::Children:
        if (p == e.path || p.parent_path() == e.path) return true;
        break;
      case Kind::Tree:
        if (is_within(e.path, p)) return true;
        break;
    }
  }
  return false;
}

}  // namespace framework
