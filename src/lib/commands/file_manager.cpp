#include "lib/commands/file_manager.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "framework/core/command.h"
#include "text/percent_encoding.h"

namespace lib::commands {

namespace {

// file:// URI of an absolute path: every byte but the unreserved ones and "/" percent-encoded,
// which also keeps quotes and backslashes out of the GVariant text the URI is placed in.
std::string file_uri(const std::string& absolute) {
  return "file://" + framework::percent_encode(absolute, "-._~/");
}

// xdg-open takes no "--", so a relative path that starts with "-" would read as an option; an
// absolute path never does. When the working folder is gone, "./" keeps it a path all the same.
std::filesystem::path absolute_path(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (!ec) return absolute;
  return path.starts_with('/') ? std::filesystem::path(path) : std::filesystem::path(".") / path;
}

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

framework::Status show_item_in_file_manager(const framework::AppHandle& app, std::string path) {
  const FileManagerPrograms* registered = app.try_state<FileManagerPrograms>();
  const FileManagerPrograms programs = registered != nullptr ? *registered : FileManagerPrograms{};

  // The started helpers are not waited for here: a dropped child handle is reaped in the
  // background.
  if (is_folder(path)) {
    auto opened = framework::Command(programs.xdg_open, {absolute_path(path).string()}).spawn();
    if (!opened) return framework::fail(opened.error());
    return {};
  }

  const std::filesystem::path absolute = absolute_path(path);
  framework::Command open_folder(programs.xdg_open, {absolute.parent_path().string()});
  // The last argument is the startup-notification id, as GVariant text: the empty string.
  auto reveal = framework::Command(programs.gdbus,
                                   {"call", "--session", "--dest", "org.freedesktop.FileManager1",
                                    "--object-path", "/org/freedesktop/FileManager1", "--method",
                                    "org.freedesktop.FileManager1.ShowItems",
                                    "['" + file_uri(absolute.string()) + "']", "\"\""})
                    .set_stdin(framework::Stdio::Null)
                    .set_stdout(framework::Stdio::Null)
                    .spawn();
  if (!reveal) {
    auto opened = open_folder.spawn();
    if (!opened) return framework::fail(opened.error());
    return {};
  }
  // No desktop file manager on the session bus (or no session bus): open the folder instead.
  // The wait can take as long as D-Bus's call timeout, so it happens on the pool.
  app.runtime().spawn([child = std::move(*reveal), open_folder = std::move(open_folder)] {
    auto status = child->wait();
    if (status && status->success()) return;
    (void)open_folder.spawn();
  });
  return {};
}

}  // namespace lib::commands
