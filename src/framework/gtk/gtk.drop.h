#pragma once
// File drops on a web view, as the window's events to its page:
//   "vorthanex://drag-enter" {paths, position: {x, y}}  files dragged over the view
//   "vorthanex://drag-leave" null                         the drag left without a drop
//   "vorthanex://drag-drop"  {paths, position: {x, y}}  files dropped
// The scopes are widened with the dropped paths (widen_for_dropped_paths) before the drop
// event is sent, and only on a drop: a drag that passes over the window adds nothing. WebKit
// never sees these drags, so it neither hands the page a file nor navigates to one. Drags that
// start inside the page, or carry no local files, stay WebKit's. Main thread.
#include <webkit2/webkit2.h>

#include <string>

#include "framework/core/app.h"

namespace framework::gtk {

inline constexpr const char* kDragEnterEvent = "vorthanex://drag-enter";
inline constexpr const char* kDragLeaveEvent = "vorthanex://drag-leave";
inline constexpr const char* kDragDropEvent = "vorthanex://drag-drop";

void attach_file_drop(WebKitWebView* view, const AppHandle& app, const std::string& label);

}  // namespace framework::gtk
