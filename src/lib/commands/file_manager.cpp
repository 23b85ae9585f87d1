#include "lib/commands/file_manager.h"

namespace lib::commands {

framework::Status show_item_in_file_manager(const framework::AppHandle&, std::string) {
  return framework::fail("not implemented");
}

}  // namespace lib::commands
