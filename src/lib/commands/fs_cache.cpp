#include "lib/commands/fs.h"

namespace lib::commands {

framework::Status delete_cache(const framework::AppHandle&) { return framework::fail("not implemented"); }

}  // namespace lib::commands
