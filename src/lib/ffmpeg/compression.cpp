// FFMPEG::compress_video: one request turned into one FFmpeg run into the `assets` directory.

#include <fmt/format.h>
#include <sys/stat.h>

#include <cstdio>

#include "framework/core/log.h"
#include "lib/domain/ids.h"
#include "lib/ffmpeg/arguments.h"
#include "lib/ffmpeg/display_path.h"
#include "lib/ffmpeg/filters.h"
#include "lib/ffmpeg/quoted.h"
#include "lib/ffmpeg/runner.h"
#include "lib/fs/files.h"
#include "lib/fs/live_outputs.h"

namespace lib::ffmpeg {

framework::Result<domain::VideoCompressionResult> FFMPEG::compress_video(
    const domain::CompressVideoRequest& request, CancelWatch& cancel) {
  if (!is_supported_extension(request.convert_to_extension)) {
    return framework::fail("Invalid convert to extension.");
  }
  if (request.fps && !is_valid_fps(*request.fps)) return framework::fail(std::string(kInvalidFps));
  if (request.dimensions && !are_valid_dimensions(*request.dimensions)) {
    return framework::fail(std::string(kInvalidDimensions));
  }
  // A missing path is FFmpeg's to refuse; one it would wait on for ever is refused here.
  if (auto refusal = fs::special_file_at(request.video_path)) return framework::fail(*refusal);

  // The identifier as sent tags the events and is what a cancel request must match; only a
  // text of the identifier alphabet becomes part of a path.
  const std::string& run_id = cancel.run_id();
  const std::string stem =
      domain::is_job_id(run_id) ? run_id : domain::new_job_id(domain::kThumbnailIdLength);
  const std::string file_name = stem + "." + request.convert_to_extension;
  const std::string output_path = display_path(asset_dir_ / file_name);

  const auto [encoder, fell_back] = resolve_encoder(request.preferred_encoder);
  framework::log::get("lib::ffmpeg")
      ->info("Using encoder: {} ({}) requested={}", encoder, encoder.codec_name(),
             request.preferred_encoder ? quote_literal(*request.preferred_encoder) : "none");

  CompressionArgs args;
  args.video_path = request.video_path;
  args.encoder = encoder;
  args.quality = request.quality;
  args.preset = preset_from_name(request.preset_name);
  args.filter_chain = compression_filter_chain(request.transforms_history, request.dimensions);
  args.fps = request.fps;
  args.extension = request.convert_to_extension;
  args.mute = request.should_mute_video;
  args.output_path = output_path;

  // The odd marker is part of the line's fixed text: what watches the application's output
  // (the end-to-end tests do) finds each run's filter chain by it, so neither the text nor the
  // flush that gets it out before FFmpeg starts may change.
  fmt::print(stdout, ">>>>>Final vf filter {}\n", args.filter_chain);
  std::fflush(stdout);

  // Held until the reply: a cache clearing meanwhile leaves the file alone.
  const fs::LiveOutput live(output_path);
  const ChildOutcome outcome = run_child(compression_args(args), cancel, file_name);
  // Not a message for the user: the interface tells a cancelled run from a failed one by
  // comparing the reply with this exact text.
  if (std::holds_alternative<Cancelled>(outcome)) return framework::fail("CANCELLED");
  if (const auto* failed = std::get_if<Failed>(&outcome)) return framework::fail(failed->message);
  // FFmpeg can end well without the file being there: removed while it was written (it writes on
  // into the unlinked file), or a source with nothing to write.
  struct stat st {};
  if (::stat(output_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return framework::fail(std::string(kMissingOutput));
  }
  return domain::VideoCompressionResult{file_name, output_path, std::string(encoder.ui_id()),
                                        std::string(encoder.label()), fell_back};
}

}  // namespace lib::ffmpeg
