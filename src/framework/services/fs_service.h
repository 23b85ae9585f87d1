#pragma once
// The file-system service for pages ("plugin:fs|<command>"): exists, mkdir, read_dir,
// read_file and read_text_file, each on an absolute path that passes the access rules' path
// check (AccessControl::check_fs_path with the run-time FsScope); a path that does not gives
// "forbidden path: <path>". The work runs on the application's pool, never on the calling
// thread. Other granted commands of the service are answered with a clear "not provided" error.
// Operating-system failures give the system's text.
//
// REQUIRES: FsScope in managed state; AccessControl too for the configured scopes (without it
// only the run-time scope admits paths).
#include "framework/core/dispatcher.h"

namespace framework::services {

void register_fs_service(Dispatcher& dispatcher);

}  // namespace framework::services
