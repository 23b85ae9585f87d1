#pragma once
// Window-state persistence: `.window-state.json` in the application's configuration folder.
//
// The file is read once at start and written once at exit: a JSON object from window label to
// {width, height, x, y, prev_x, prev_y, maximized, visible, decorated, fullscreen}, in that key
// order, pretty-printed with two spaces. Sizes and positions are physical pixels. A missing,
// unreadable or malformed file counts as no saved state (and is replaced at exit); records of
// labels this run did not touch are written back unchanged. The all-zero record (visible and
// decorated, nothing else) means "nothing saved".
//
// The platform window reports its events here (moved, resized, close request) and applies the
// RestorePlan; this class holds no platform handles. Threading: any thread; one lock.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/result.h"

namespace framework::services {

struct WindowStateRecord {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool is_empty() const { return *this == WindowStateRecord{}; }
  friend bool operator==(const WindowStateRecord&, const WindowStateRecord&) = default;
};

// A rectangle of the desktop in physical pixels.
struct DisplayRect {
  std::int32_t x = 0, y = 0;
  std::int32_t width = 0, height = 0;
};

// What the window does with a saved record, in this order: decorations, position (only if the
// saved rectangle overlaps a connected display; the pre-maximize one when it was maximized),
// size, maximize, full screen.
struct RestorePlan {
  bool decorated = true;
  std::optional<std::pair<std::int32_t, std::int32_t>> position;
  std::uint32_t width = 0, height = 0;
  bool maximize = false;
  bool fullscreen = false;
};

RestorePlan plan_restore(const WindowStateRecord& saved, const std::vector<DisplayRect>& displays);

// The window's state as the platform reads it when it records the whole state.
struct WindowSnapshot {
  std::uint32_t width = 0, height = 0;  // inner size, physical pixels
  std::int32_t x = 0, y = 0;            // outer frame position, physical pixels
  bool maximized = false;
  bool minimized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
};

class WindowState {
 public:
  inline static const char* kFileName = ".window-state.json";

  // The default file: app_config_dir() / ".window-state.json".
  static Result<std::filesystem::path> default_file();

  explicit WindowState(std::filesystem::path file) : file_(std::move(file)) {}

  // Reads the file. Never fails: anything unusable means no saved state.
  void load();

  // The saved record of `label`, unless there is none or only the empty record.
  std::optional<WindowStateRecord> saved(const std::string& label) const;

  // Records the whole current state (a close request, or the window's first state when there
  // was no usable record). Size and position are taken only when the window is neither
  // maximized nor minimized; a zero width or height is not stored.
  void record(const std::string& label, const WindowSnapshot& now);
  // A move: (x, y) shifts into (prev_x, prev_y). Ignored while minimized or restoring.
  void moved(const std::string& label, std::int32_t x, std::int32_t y, bool minimized,
             bool restoring);
  // A resize. Ignored while minimized or restoring, while maximized with decorations and
  // resizing on, and for a zero width or height.
  void resized(const std::string& label, std::uint32_t width, std::uint32_t height, bool minimized,
               bool restoring, bool maximized, bool decorated, bool resizable);

  // The record this run holds for `label` (tests, and the platform's bookkeeping).
  std::optional<WindowStateRecord> current(const std::string& label) const;

  // Creates the folder with its parents and replaces the file with every record, flushed to the
  // disk before it takes the file's name. On any failure the previous file stays as it was and
  // no temporary file is left beside it.
  Status save() const;

 private:
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  Json untouched_ = Json::object();  // the file's records, label -> record, in file order
  std::map<std::string, WindowStateRecord> records_;
};

Json to_json(const WindowStateRecord& r);
std::optional<WindowStateRecord> record_from_json(const Json& j);

}  // namespace framework::services
