/*
 * Converts window records to and from JSON, plans restores against the displays, and keeps
 * WindowState's in-memory table. load parses the file into records_ and keeps the parsed document
 * in untouched_. record, moved and resized update records_ under mutex_ and erase the label from
 * untouched_. save then writes untouched labels from the parsed document and every touched or new
 * label from records_.
 */
#include "framework/services/window_state.h"

#include <fmt/format.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "framework/core/durable_file.h"
#include "framework/core/paths.h"

namespace framework::services {
namespace {

// Fails on a missing key, a non-integer (floats included) or a value outside T's range, leaving
// out unchanged. Unsigned and signed JSON values are checked apart, so a large uint64 is never
// cast to int64 first. Example: a width of 4294967296 exceeds the uint32 maximum and fails, while
// -5 for a uint32 fails the minimum check against 0.
template <class T>
bool read_int(const Json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return false;
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(v);
    return true;
  }
  const auto v = it->get<std::int64_t>();
  if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
    return false;
  }
  out = static_cast<T>(v);
  return true;
}

bool read_bool(const Json& j, const char* key, bool& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

// The sums are done in 64 bits so x + width cannot overflow int32; the bounds are half-open, so
// rectangles that only touch do not overlap. Example: a window at x 1920 against a display
// spanning 0 to 1920 gives 1920 < 1920, false.
bool overlaps(const WindowStateRecord& r, const DisplayRect& d) {
  const std::int64_t left = r.x, top = r.y;
  const std::int64_t right = left + r.width, bottom = top + r.height;
  return left < std::int64_t{d.x} + d.width && right > d.x && top < std::int64_t{d.y} + d.height &&
         bottom > d.y;
}

}  // namespace

Json to_json(const WindowStateRecord& r) {
  return Json{{"width", r.width},
              {"height", r.height},
              {"x", r.x},
              {"y", r.y},
              {"prev_x", r.prev_x},
              {"prev_y", r.prev_y},
              {"maximized", r.maximized},
              {"visible", r.visible},
              {"decorated", r.decorated},
              {"fullscreen", r.fullscreen}};
}

std::optional<WindowStateRecord> record_from_json(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  WindowStateRecord r;
  // The && chain stops at the first missing or wrongly typed key, so one bad field rejects the
  // whole record; extra keys are ignored.
  const bool ok =
      read_int(j, "width", r.width) && read_int(j, "height", r.height) && read_int(j, "x", r.x) &&
      read_int(j, "y", r.y) && read_int(j, "prev_x", r.prev_x) && read_int(j, "prev_y", r.prev_y) &&
      read_bool(j, "maximized", r.maximized) && read_bool(j, "visible", r.visible) &&
      read_bool(j, "decorated", r.decorated) && read_bool(j, "fullscreen", r.fullscreen);
  if (!ok) return std::nullopt;
  return r;
}

RestorePlan plan_restore(const WindowStateRecord& saved, const std::vector<DisplayRect>& displays) {
  RestorePlan plan;
  plan.decorated = saved.decorated;
  // With no displays, or none that overlap, position stays unset while size and flags are still
  // applied. The overlap test uses x and y even for a maximized record, whose applied position is
  // prev_x and prev_y.
  for (const DisplayRect& d : displays) {
    if (overlaps(saved, d)) {
      plan.position =
          saved.maximized ? std::pair{saved.prev_x, saved.prev_y} : std::pair{saved.x, saved.y};
      break;
    }
  }
  plan.width = saved.width;
  plan.height = saved.height;
  plan.maximize = saved.maximized;
  plan.fullscreen = saved.fullscreen;
  return plan;
}

Result<std::filesystem::path> WindowState::default_file() {
  auto dir = paths::app_config_dir();
  if (!dir) return fail(dir.error());
  return *dir / kFileName;
}

void WindowState::load() {
  // A missing file or a parse failure returns before the lock is taken, leaving whatever state is
  // already held.
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  Json doc = Json::parse(text.str(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return;
  std::map<std::string, WindowStateRecord> records;
  for (const auto& [label, value] : doc.items()) {
    auto r = record_from_json(value);
    if (!r) return;  // not of the file's shape: the whole file is ignored
    records.emplace(label, *r);
  }
  std::lock_guard lock(mutex_);
  untouched_ = std::move(doc);
  records_ = std::move(records);
}

std::optional<WindowStateRecord> WindowState::saved(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = records_.find(label);
  // The default record counts as nothing saved here; current returns it anyway.
  if (it == records_.end() || it->second.is_empty()) return std::nullopt;
  return it->second;
}

std::optional<WindowStateRecord> WindowState::current(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = records_.find(label);
  if (it == records_.end()) return std::nullopt;
  return it->second;
}

void WindowState::record(const std::string& label, const WindowSnapshot& now) {
  std::lock_guard lock(mutex_);
  // operator[] creates a default record for a label this run has not seen.
  WindowStateRecord& r = records_[label];
  r.maximized = now.maximized;
  r.fullscreen = now.fullscreen;
  r.decorated = now.decorated;
  r.visible = now.visible;
  if (!now.maximized && !now.minimized) {
    if (now.width != 0 && now.height != 0) {
      r.width = now.width;
      r.height = now.height;
    }
    r.x = now.x;
    r.y = now.y;
  }
  // Erasing from untouched_ makes save write this label from records_.
  untouched_.erase(label);
}

void WindowState::moved(const std::string& label, std::int32_t x, std::int32_t y, bool minimized,
                        bool restoring) {
  if (minimized || restoring) return;
  std::lock_guard lock(mutex_);
  WindowStateRecord& r = records_[label];
  // The position before the move is kept, and plan_restore uses it instead of x and y for a
  // maximized record.
  r.prev_x = r.x;
  r.prev_y = r.y;
  r.x = x;
  r.y = y;
  untouched_.erase(label);
}

void WindowState::resized(const std::string& label, std::uint32_t width, std::uint32_t height,
                          bool minimized, bool restoring, bool maximized, bool decorated,
                          bool resizable) {
  if (minimized || restoring || (maximized && decorated && resizable)) return;
  if (width == 0 || height == 0) return;
  std::lock_guard lock(mutex_);
  WindowStateRecord& r = records_[label];
  r.width = width;
  r.height = height;
  untouched_.erase(label);
}

Status WindowState::save() const {
  Json doc = Json::object();
  {
    std::lock_guard lock(mutex_);
    // Labels in the file's order first (those not touched keep their exact text), then
    // labels new in this run.
    Json original = untouched_;
    for (const auto& [label, r] : records_) {
      // Labels still untouched are skipped, so their parsed JSON is written back exactly as read.
      if (untouched_.contains(label)) continue;
      original[label] = to_json(r);
    }
    doc = std::move(original);
  }
  std::error_code ec;
  // create_directories reports no error when the folder already exists; any error returns before
  // writing, so the old file stays.
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (ec) return fail(ec.message());
  // A short write or a failed close must not replace the good file of the previous exit.
  return replace_file_durably(file_, doc.dump(2, ' ', false, Json::error_handler_t::replace));
}

}  // namespace framework::services
