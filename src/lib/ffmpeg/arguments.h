#pragma once
// The FFmpeg argument vectors of the three jobs that read a user's file: compression, video
// information and thumbnail. Every element is one argument; nothing goes through a shell.
//
// Each vector begins with "-format_whitelist mov,matroska,avi": FFmpeg picks the demuxer from the
// file's content, so a file named clip.mp4 that holds an HLS playlist or an ffconcat script would
// otherwise make FFmpeg open other local files and copy them into the output. The list admits
// exactly the containers the interface accepts (mp4/mov, mkv/webm, avi). Beside it,
// "-protocol_whitelist file" keeps the path a local file: without it "concat:a.mp4|b.mp4" would
// join files, "http:..." would reach the network, and "-" would read a pipe nobody writes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/sys/gpu.h"

namespace lib::ffmpeg {

inline constexpr std::string_view kDemuxerWhitelist = "mov,matroska,avi";
inline constexpr std::string_view kProtocolWhitelist = "file";

// The output containers of a compression, compared byte for byte.
bool is_supported_extension(std::string_view extension);

// The highest output frame rate a compression takes.
inline constexpr double kMaxFps = 240;
inline constexpr std::string_view kInvalidFps =
    "Invalid fps: give a frame rate above 0 and up to 240 as a plain decimal number, such as 30 "
    "or 29.97.";
// True for a plain decimal ("30", "29.97": digits, optionally a point and more digits) above 0
// and up to kMaxFps. FFmpeg reads "-r" as an expression or a name ("1e9", "ntsc", " 30" all
// pass there), and a rate far above the source's makes it write that many frames a second of
// video, so a compression takes nothing else.
bool is_valid_fps(std::string_view fps);

// The largest output width and height a compression takes. libx264 and libvpx-vp9 both refuse
// sides above 16384; 8192 is what desktop players and their hardware decoders still play (8K),
// and it keeps an encoder's frames within a few hundred megabytes. Checked before FFmpeg starts:
// above it FFmpeg would spend gigabytes and most of a minute before failing.
inline constexpr std::uint32_t kMaxDimension = 8192;
inline constexpr std::string_view kInvalidDimensions =
    "Invalid dimensions: the width and the height can be at most 8192 pixels.";
bool are_valid_dimensions(const std::array<std::uint32_t, 2>& dimensions);

// The reply when FFmpeg ended well but its output is not there.
inline constexpr std::string_view kMissingOutput =
    "The compressed video is missing: it was removed before the compression ended.";

// The reply when FFmpeg ended well without writing a video stream: the source has none.
inline constexpr std::string_view kNoVideoStream = "The file has no video stream to compress.";

enum class Preset { None, Thunderbolt, Ironclad };
// null: no preset; exactly "thunderbolt": the speed preset; any other text: ironclad.
Preset preset_from_name(const std::optional<std::string>& preset_name);

// "-format_whitelist", the demuxers, "-protocol_whitelist", the protocols, "-i", the path.
std::vector<std::string> input_args(std::string_view video_path);

struct CompressionArgs {
  std::string video_path;
  sys::gpu::HwEncoder encoder = sys::gpu::HwEncoder::Libx264;
  std::uint16_t quality = 0;
  Preset preset = Preset::None;
  std::string filter_chain;
  std::optional<std::string> fps;
  std::string extension;
  bool mute = false;
  std::string output_path;
};

std::vector<std::string> compression_args(const CompressionArgs& args);

std::vector<std::string> video_info_args(std::string_view video_path);

std::vector<std::string> thumbnail_args(std::string_view video_path, std::string_view output_path);

}  // namespace lib::ffmpeg
