/*
 * Tests whether an encoder works by running the FFmpeg sidecar on one synthetic black frame and
 * checking its exit status. The results go into two OnceCells. detect_available_encoders produces
 * the list. cached_encoder's initialiser fills the list cell from inside its own, which OnceCell
 * allows because it is a different cell. A failed detection returns its error and leaves both
 * cells unset.
 */
#include "lib/sys/gpu_detection.h"

#include <fmt/format.h>
#include <string.h>

#include "framework/core/log.h"
#include "framework/core/utf8.h"
#include "framework/services/shell.h"
#include "lib/sys/gpu_once_cell.h"

namespace lib::sys::gpu {
namespace {

OnceCell<std::vector<HwEncoder>> CACHED_AVAILABLE_ENCODERS;
OnceCell<HwEncoder> CACHED_ENCODER;

spdlog::logger& gpu_log() {
  // The static is initialised once, and C++ makes that first call thread-safe.
  static const auto logger = framework::log::get("lib::sys::gpu");
  return *logger;
}

// An exit status as the platform words it: "exit status: 1", "signal: 9 (SIGKILL)".
std::string status_text(const framework::ExitStatus& status) {
  if (status.code) return fmt::format("exit status: {}", *status.code);
  if (status.signal) {
    // The prefix is added because sigabbrev_np returns the name without "SIG". For example, signal
    // 9 gives "KILL". A null result, for an unnamed number, falls back to the bare number.
    const char* abbrev = ::sigabbrev_np(*status.signal);
    if (abbrev != nullptr) return fmt::format("signal: {} (SIG{})", *status.signal, abbrev);
    return fmt::format("signal: {}", *status.signal);
  }
  return "unknown status";
}

}  // namespace

bool encoder_works(framework::Command command, std::string_view codec_name) {
  // The lavfi colour source generates the input, so no file is needed. "-f null -" discards the
  // encoded output.
  command.args({"-f", "lavfi", "-i", "color=c=black:s=256x256", "-c:v", std::string(codec_name),
                "-vframes", "1", "-f", "null", "-"});
  command.set_stdin(framework::Stdio::Null)
      .set_stdout(framework::Stdio::Pipe)
      .set_stderr(framework::Stdio::Pipe);
  // output() blocks until FFmpeg exits. A failure to start is logged as a warning, while a
  // non-zero exit is logged at debug level with stderr decoded lossily.
  auto output = command.output();
  if (!output) {
    gpu_log().warn("Failed to execute FFmpeg for {} test: {}", codec_name, output.error());
    return false;
  }
  if (!output->status.success()) {
    gpu_log().debug("Encoder {} failed dummy test. Status: {}, Stderr: {}", codec_name,
                    status_text(output->status), framework::utf8::lossy(output->stderr_data));
    return false;
  }
  return true;
}

framework::Result<std::vector<HwEncoder>> detect_available_encoders(
    const framework::AppHandle& app) {
  // Libx264 is always first, so the list is never empty and cached_encoder always has a fallback.
  std::vector<HwEncoder> available{HwEncoder::Libx264};
  auto* shell = app.try_state<framework::services::Shell>();
  // Either failure returns before any probe runs, and nothing is cached, so the next cached_* call
  // detects again.
  if (shell == nullptr) return framework::fail("the child-process service is not registered");
  auto command = shell->sidecar(kFfmpegSidecar);
  if (!command) return framework::fail(command.error());
  if (encoder_works(std::move(*command), HwEncoder(HwEncoder::VideoToolbox).codec_name())) {
    available.push_back(HwEncoder::VideoToolbox);
  }
  return available;
}

framework::Result<std::vector<HwEncoder>> cached_available_encoders(
    const framework::AppHandle& app) {
  auto cached =
      CACHED_AVAILABLE_ENCODERS.get_or_try_init([&] { return detect_available_encoders(app); });
  if (!cached) return framework::fail(cached.error());
  // The cell hands back a pointer, and the vector it points to is copied out for the caller.
  return **cached;
}

framework::Result<HwEncoder> cached_encoder(const framework::AppHandle& app) {
  auto cached = CACHED_ENCODER.get_or_try_init([&]() -> framework::Result<HwEncoder> {
    auto available =
        CACHED_AVAILABLE_ENCODERS.get_or_try_init([&] { return detect_available_encoders(app); });
    if (!available) return framework::fail(available.error());
    HwEncoder best = HwEncoder::Libx264;
    // The list is [Libx264] or [Libx264, VideoToolbox], so the result is VideoToolbox when its
    // probe passed and Libx264 otherwise. The info line is written once per process.
    for (const HwEncoder encoder : **available) {
      if (encoder != HwEncoder::Libx264) {
        best = encoder;
        break;
      }
    }
    gpu_log().info("Cached best H.264 encoder: {} ({})", best, best.codec_name());
    return best;
  });
  if (!cached) return framework::fail(cached.error());
  return **cached;
}

domain::EncoderOption to_encoder_option(HwEncoder encoder) {
  // For example, Libx264 becomes {"cpu", "CPU (libx264)", false}.
  return {std::string(encoder.ui_id()), std::string(encoder.label()), encoder.is_hardware()};
}

}  // namespace lib::sys::gpu
