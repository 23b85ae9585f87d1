/*
 * Keeps one process-wide count per normalised path under one mutex: each LiveOutput adds to its
 * path's count for its lifetime, and remove_unless_live checks and removes under that same lock.
 */
#include "lib/fs/live_outputs.h"

#include <map>
#include <mutex>

namespace lib::fs {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, int> held;  // path -> number of holders
};

Registry& registry() {
  static Registry* r = new Registry();  // outlives every job thread
  return *r;
}

// Lexical only: "a//b/./c" and "a/b/c" share a key, but a link and its target do not.
std::string key_of(const std::filesystem::path& path) { return path.lexically_normal().string(); }

}  // namespace

LiveOutput::LiveOutput(std::filesystem::path path) : key_(key_of(path)) {
  std::lock_guard lock(registry().mutex);
  ++registry().held[key_];
}

LiveOutput::~LiveOutput() {
  std::lock_guard lock(registry().mutex);
  auto& held = registry().held;
  if (auto it = held.find(key_); it != held.end() && --it->second == 0) held.erase(it);
}

bool remove_unless_live(const std::filesystem::path& path, const std::function<void()>& remove) {
  std::lock_guard lock(registry().mutex);
  if (registry().held.contains(key_of(path))) return false;
  // This runs with the mutex held, so `remove` must not construct or destroy a LiveOutput, or the
  // thread deadlocks.
  remove();
  return true;
}

}  // namespace lib::fs
