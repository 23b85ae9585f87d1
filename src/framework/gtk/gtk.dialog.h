#pragma once
// The native open and save dialogs (GtkFileChooserNative: the desktop portal where there is
// one, else GTK's own dialog in this process), registered as the dialog service. Main thread.
#include "framework/core/dispatcher.h"
#include "framework/services/dialog_service.h"

namespace framework::gtk {

class GtkDialogs final : public services::DialogBackend {
 public:
  void open(const std::string& window_label, const services::OpenRequest& request,
            std::function<void(std::vector<std::string>)> done) override;
  void save(const std::string& window_label, const services::SaveRequest& request,
            std::function<void(std::optional<std::string>)> done) override;
};

// Registers the dialog service with the GTK dialogs.
void install_dialogs(Dispatcher& dispatcher);

// A file-name pattern for `extension` that ignores case ("MOV" -> "*.[mM][oO][vV]"), since
// GTK 3's patterns are case-sensitive and camera files often carry upper-case extensions.
std::string extension_pattern(const std::string& extension);

}  // namespace framework::gtk
