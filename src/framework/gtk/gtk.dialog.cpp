/*
 * Shows GtkFileChooserNative open and save dialogs over the window of a page label and passes the
 * chosen paths to a callback. show() pairs each dialog with its answer in a Pending, which the
 * response handler takes over and deletes, so the dialog and the callback live until the answer
 * comes. Each filter extension becomes a case-insensitive glob through extension_pattern. A
 * default path chooses the starting folder or the proposed name. install_dialogs registers one
 * GtkDialogs as the dialog service's backend.
 */
#include "framework/gtk/gtk.dialog.h"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "framework/gtk/gtk.page_views.h"
#include "handles/glib.h"
#include "text/ascii.h"

namespace framework::gtk {
namespace {

// Only an existing directory counts. A missing path or a failed stat gives false, so callers treat
// the path as a file.
bool is_dir(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void add_filters(GtkFileChooser* chooser, const std::vector<services::FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();  // floating; the chooser takes it
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions)
      gtk_file_filter_add_pattern(filter, extension_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// One shown dialog and what to do with its answer; deleted when the answer comes.
struct Pending {
  handles::GObjectPtr<GtkFileChooserNative> native;
  std::function<void(GtkFileChooser*, bool accepted)> answer;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) noexcept {
  // Adopting the Pending first means it is freed on return, together with its reference to the
  // dialog, whether or not the answer throws.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  try {
    pending->answer(GTK_FILE_CHOOSER(dialog), response == GTK_RESPONSE_ACCEPT);
  } catch (...) {
    // The reply handle answers the page with a failure when it is dropped unanswered.
  }
  // Disconnecting stops this signal from calling back again with the Pending, which is freed when
  // this function returns.
  g_signal_handlers_disconnect_by_data(dialog, data);
}

void show(GtkFileChooserNative* native, std::function<void(GtkFileChooser*, bool)> answer) {
  auto pending = std::make_unique<Pending>(
      Pending{handles::GObjectPtr<GtkFileChooserNative>(native), std::move(answer)});
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  g_signal_connect(native, "response", G_CALLBACK(on_response), pending.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace

// "*" stays a match-all. Otherwise each letter becomes a bracket pair of both cases, and each glob
// metacharacter is bracketed so it matches literally. For example, "m?4" gives "*.[mM][?]4".
std::string extension_pattern(const std::string& extension) {
  if (extension == "*") return "*";
  std::string out = "*.";
  for (char c : extension) {
    if (is_ascii_alpha(c)) {
      out += '[';
      out += ascii_lower(c);
      out += ascii_upper(c);
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

void GtkDialogs::open(const std::string& window_label, const services::OpenRequest& request,
                      std::function<void(std::vector<std::string>)> done) {
  const GtkFileChooserAction action =
      request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* title =
      request.title ? request.title->c_str() : (request.directory ? "Open Folder" : "Open File");
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(title, page_window(window_label), action, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, request.multiple);
  // Filters match file names, so a folder pick gets none.
  if (!request.directory) add_filters(chooser, request.filters);
  if (request.default_path && !request.default_path->empty()) {
    const std::string& p = *request.default_path;
    // An existing directory becomes the starting folder; any other path is passed as a file to
    // preselect.
    if (is_dir(p)) {
      gtk_file_chooser_set_current_folder(chooser, p.c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, p.c_str());
    }
  } else if (request.directory) {
    // GTK would start in "Recent", which lists files, not folders, and where a typed folder
    // cannot be chosen: start a folder pick at home.
    gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
  }
  // A cancelled or closed dialog gives an empty list.
  show(native, [done = std::move(done)](GtkFileChooser* c, bool accepted) {
    std::vector<std::string> paths;
    if (accepted) {
      // The list and every name in it are newly allocated; g_slist_free_full frees them all once
      // they are copied into paths.
      GSList* names = gtk_file_chooser_get_filenames(c);
      for (GSList* it = names; it != nullptr; it = it->next)
        paths.emplace_back(static_cast<const char*>(it->data));
      g_slist_free_full(names, g_free);
    }
    done(std::move(paths));
  });
}

void GtkDialogs::save(const std::string& window_label, const services::SaveRequest& request,
                      std::function<void(std::optional<std::string>)> done) {
  const char* title = request.title ? request.title->c_str() : "Save File";
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      title, page_window(window_label), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, request.filters);
  if (request.default_path && !request.default_path->empty()) {
    const std::filesystem::path p(*request.default_path);
    if (is_dir(p.string())) {
      gtk_file_chooser_set_current_folder(chooser, p.c_str());
    } else {
      // A relative default, or one whose parent is not a directory, keeps GTK's starting folder
      // and sets only the proposed name. For example, "/tmp/out.mp4" with /tmp present starts in
      // /tmp with the name "out.mp4".
      if (p.is_absolute() && is_dir(p.parent_path().string())) {
        gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      }
      gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    }
  }
  show(native, [done = std::move(done)](GtkFileChooser* c, bool accepted) {
    std::optional<std::string> path;
    if (accepted) {
      handles::GCharPtr name(gtk_file_chooser_get_filename(c));
      // A null file name leaves path empty, the same result as a cancel.
      if (name) path = name.get();
    }
    done(std::move(path));
  });
}

void install_dialogs(Dispatcher& dispatcher) {
  // One shared GtkDialogs serves every open and save request.
  services::register_dialog_service(dispatcher, std::make_shared<GtkDialogs>());
}

}  // namespace framework::gtk
