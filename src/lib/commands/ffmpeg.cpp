#include "lib/commands/ffmpeg.h"

namespace lib::commands {

framework::Result<domain::VideoCompressionResult> compress_video(const framework::AppHandle&,
                                                                 CompressVideoRequest) {
  return framework::fail("not implemented");
}
framework::Result<domain::VideoInfo> get_video_info(const framework::AppHandle&, std::string) {
  return framework::fail("not implemented");
}
framework::Result<domain::VideoThumbnail> generate_video_thumbnail(const framework::AppHandle&, std::string) {
  return framework::fail("not implemented");
}
framework::Result<std::vector<domain::EncoderOption>> get_available_video_encoders(const framework::AppHandle&) {
  return framework::fail("not implemented");
}

}  // namespace lib::commands
