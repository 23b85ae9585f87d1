#pragma once
// The dialog service for pages ("plugin:dialog|open" and "|save"). It reads the request's
// options, has the native dialog shown (DialogBackend: the GTK layer), widens the run-time
// scopes with what the user chose, and only then answers the page: a path text (a list with
// `multiple`), or null when the user cancelled. The other granted commands of the service
// (ask, confirm, message) are answered with a clear "not provided" error.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/dispatcher.h"

namespace framework::services {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for any file
};

struct OpenRequest {
  std::optional<std::string> title;
  bool multiple = false;
  bool directory = false;
  bool recursive = false;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;
};

struct SaveRequest {
  std::optional<std::string> title;
  std::optional<std::string> default_path;  // a folder, a file name, or a path with both
  std::vector<FileFilter> filters;
};

// The native dialogs. Called on the thread that dispatches calls (the main thread); each call
// answers `done` exactly once, later, on the main thread: the chosen paths, empty when the user
// cancelled.
class DialogBackend {
 public:
  virtual ~DialogBackend() = default;
  virtual void open(const std::string& window_label, const OpenRequest& request,
                    std::function<void(std::vector<std::string>)> done) = 0;
  virtual void save(const std::string& window_label, const SaveRequest& request,
                    std::function<void(std::optional<std::string>)> done) = 0;
};

// Fails with the framework's argument error naming the offending key of `options`.
Result<OpenRequest> parse_open_request(const Invocation& invocation);
Result<SaveRequest> parse_save_request(const Invocation& invocation);

void register_dialog_service(Dispatcher& dispatcher, std::shared_ptr<DialogBackend> backend);

}  // namespace framework::services
