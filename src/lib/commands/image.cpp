#include "lib/commands/image.h"

namespace lib::commands {

framework::Result<domain::ImageCompressionResult> compress_image(const framework::AppHandle&,
                                                                 CompressImageRequest) {
  return framework::fail("not implemented");
}

}  // namespace lib::commands
