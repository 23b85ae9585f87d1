#include "lib/commands/fs.h"

namespace lib::commands {

framework::Result<domain::FileMetadata> get_file_metadata(const framework::AppHandle&, std::string) {
  return framework::fail("not implemented");
}
framework::Result<framework::U32Pair> get_image_dimension(const framework::AppHandle&, std::string) {
  return framework::fail("not implemented");
}
framework::Status move_file(const framework::AppHandle&, std::string, std::string) {
  return framework::fail("not implemented");
}
framework::Status delete_file(const framework::AppHandle&, std::string) { return framework::fail("not implemented"); }
framework::Status create_directory(const framework::AppHandle&, std::string) {
  return framework::fail("not implemented");
}

}  // namespace lib::commands
