// The FFmpeg argument vectors of compression, video information and thumbnail.

#include "lib/ffmpeg/arguments.h"

#include <gtest/gtest.h>

namespace {

using namespace lib::ffmpeg;
using lib::sys::gpu::HwEncoder;
using Args = std::vector<std::string>;

// Flattens the groups in order, so each expectation reads as head, encoder block, filter, then
// tail.
Args concat(std::initializer_list<Args> parts) {
  Args out;
  for (const Args& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The start of every compression vector. The options before "-i" apply to the input, and
// "-progress -" sends the progress report to standard output, where the job can read it.
const Args kHead{"-discard:v",
                 "all",
                 "-discard:V",
                 "none",
                 "-format_whitelist",
                 "mov,matroska,avi",
                 "-protocol_whitelist",
                 "file",
                 "-i",
                 "/in/clip.mov",
                 "-hide_banner",
                 "-progress",
                 "-",
                 "-nostats",
                 "-loglevel",
                 "error"};
// Matches the filter_chain that request() sets; the builder places it unchanged after the encoder
// block.
const Args kPad{"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"};

// Fixes every field except the encoder and the preset. In the libx264 cases below, quality 50
// turns into "-crf 30", and on VideoToolbox it turns into "-q:v 44".
CompressionArgs request(HwEncoder encoder, std::optional<std::string> preset_name) {
  CompressionArgs a;
  a.video_path = "/in/clip.mov";
  a.encoder = encoder;
  a.quality = 50;
  a.preset = preset_from_name(preset_name);
  a.filter_chain = "pad=ceil(iw/2)*2:ceil(ih/2)*2";
  a.extension = "mp4";
  a.output_path = "/data/assets/job.mp4";
  return a;
}

TEST(CompressionArgs, EncoderBlockFollowsThePresetName) {
  const Args out{"/data/assets/job.mp4", "-y"};
  const Args x264_tuning{"-b:v", "0", "-pix_fmt", "yuv420p", "-movflags", "+faststart"};
  struct Case {
    const char* name;
    std::optional<std::string> preset;
    HwEncoder encoder;
    Args block;
  };
  // The lower-case "thunderbolt" adds the tuning but no "-preset". A null name adds only the
  // codec, quality and pixel format. The other texts shown, both "Thunderbolt" and "", select
  // ironclad, which adds "-preset slow" before the quality.
  const Case cases[] = {
      {"null: codec, quality and the pixel format only",
       std::nullopt,
       HwEncoder::Libx264,
       {"-c:v", "libx264", "-crf", "30", "-pix_fmt", "yuv420p"}},
      {"thunderbolt: quality before the (empty) preset", "thunderbolt", HwEncoder::Libx264,
       concat({x264_tuning, {"-c:v", "libx264", "-crf", "30"}})},
      {"thunderbolt on VideoToolbox",
       "thunderbolt",
       HwEncoder::VideoToolbox,
       {"-profile:v", "high", "-coder", "cabac", "-pix_fmt", "yuv420p", "-movflags", "+faststart",
        "-c:v", "h264_videotoolbox", "-q:v", "44", "-realtime", "true"}},
      {"Thunderbolt is ironclad: preset before quality", "Thunderbolt", HwEncoder::Libx264,
       concat({x264_tuning, {"-c:v", "libx264", "-preset", "slow", "-crf", "30"}})},
      {"empty text is ironclad", "", HwEncoder::Libx264,
       concat({x264_tuning, {"-c:v", "libx264", "-preset", "slow", "-crf", "30"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // kHead and kPad are the same in every case, so only the encoder block differs between the
    // expected vectors.
    EXPECT_EQ(compression_args(request(c.encoder, c.preset)), concat({kHead, c.block, kPad, out}));
  }
}

// The optional parts come after the filter in this order: "-r" with the rate, a codec override for
// webm, "-an" for mute, then the output path and "-y".
TEST(CompressionArgs, OptionalPartsComeAfterTheFilterInTheirOrder) {
  CompressionArgs a = request(HwEncoder::Libx264, std::nullopt);
  // The builder passes fps through as given, so an empty rate still yields "-r" with an empty
  // value. compress_video rejects such a rate before this point.
  a.fps = "";
  a.extension = "webm";
  a.mute = true;
  a.output_path = "/data/assets/job.webm";
  // For webm, "-c:v libvpx-vp9" comes after the libx264 block, and FFmpeg applies the later codec
  // option.
  EXPECT_EQ(compression_args(a),
            concat({kHead,
                    {"-c:v", "libx264", "-crf", "30", "-pix_fmt", "yuv420p"},
                    kPad,
                    {"-r", "", "-c:v", "libvpx-vp9", "-an", "/data/assets/job.webm", "-y"}}));

  // mkv adds no codec override, and without mute there is no "-an".
  a.fps = "30";
  a.extension = "mkv";
  a.mute = false;
  a.output_path = "/data/assets/job.mkv";
  EXPECT_EQ(compression_args(a), concat({kHead,
                                         {"-c:v", "libx264", "-crf", "30", "-pix_fmt", "yuv420p"},
                                         kPad,
                                         {"-r", "30", "/data/assets/job.mkv", "-y"}}));
}

TEST(CompressionArgs, OnlyTheFiveContainersAreAccepted) {
  // Only these five names are accepted.
  for (const char* ok : {"mp4", "mov", "avi", "mkv", "webm"})
    EXPECT_TRUE(is_supported_extension(ok));
  // The check is an exact, case-sensitive match, with no leading dot, no trimming and no aliases.
  for (const char* bad : {"MP4", ".mp4", "m4v", "mp4 ", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(is_supported_extension(bad));
  }
}

TEST(ProbeArgs, InfoAndThumbnailRestrictTheDemuxersAndProtocolsBeforeTheInput) {
  // The info vector names no output, so FFmpeg describes the input on standard error and then
  // exits with an error. The description tests read that text.
  EXPECT_EQ(video_info_args("/in/a b.mp4"),
            (Args{"-format_whitelist", "mov,matroska,avi", "-protocol_whitelist", "file", "-i",
                  "/in/a b.mp4", "-hide_banner"}));
  // The jobs leave cover art out of FFmpeg's choice of the video; the description lists it.
  EXPECT_EQ(thumbnail_args("/in/a.mp4", "/data/assets/id.jpg"),
            (Args{"-discard:v", "all", "-discard:V", "none", "-format_whitelist",
                  "mov,matroska,avi", "-protocol_whitelist", "file", "-i", "/in/a.mp4", "-ss",
                  "00:00:01.00", "-vframes", "1", "-update", "1", "/data/assets/id.jpg", "-y"}));
}

}  // namespace
