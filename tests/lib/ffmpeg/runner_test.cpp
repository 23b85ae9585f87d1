// The runner's construction messages and the encoder caches' retry, without FFmpeg: this
// executable's folder has no `vorthanex_ffmpeg`, so every dummy encode fails to start.

#include "lib/ffmpeg/runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "framework/core/app.h"
#include "framework/services/shell.h"
#include "lib/sys/gpu_detection.h"

namespace {

using lib::ffmpeg::FFMPEG;
using lib::sys::gpu::HwEncoder;

// Restores one environment variable on scope exit.
class EnvVar {
 public:
  explicit EnvVar(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvVar() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

framework::AppHandle app_with_shell() {
  auto app = framework::AppHandle::create();
  app.manage(std::make_shared<framework::services::Shell>());
  return app;
}

// One test, in this order: the caches must still be unset when it starts.
TEST(EncoderCaches, AFailedDetectionLeavesThemUnsetAndTheNextUseRetries) {
  const auto bare = framework::AppHandle::create();  // no child-process service
  auto failed = lib::sys::gpu::cached_encoder(bare);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "the child-process service is not registered");
  EXPECT_FALSE(lib::sys::gpu::cached_available_encoders(bare).has_value());

  auto detected = lib::sys::gpu::cached_available_encoders(app_with_shell());
  ASSERT_TRUE(detected.has_value()) << detected.error();
  EXPECT_EQ(*detected, std::vector<HwEncoder>{HwEncoder::Libx264});
  // Set now: the handle is no longer needed, not even one that could not detect.
  EXPECT_EQ(lib::sys::gpu::cached_available_encoders(bare), detected);
  EXPECT_EQ(lib::sys::gpu::cached_encoder(bare), HwEncoder::Libx264);
}

TEST(FfmpegRunner, ConstructionFailsWithExactlyItsTwoMessages) {
  auto no_sidecar = FFMPEG::create(framework::AppHandle::create());
  ASSERT_FALSE(no_sidecar.has_value());
  EXPECT_EQ(no_sidecar.error(),
            R"([ffmpeg-sidecar]: "the child-process service is not registered")");

  EnvVar home("HOME"), data("XDG_DATA_HOME");
  ::setenv("HOME", "", 1);
  ::unsetenv("XDG_DATA_HOME");
  auto no_dir = FFMPEG::create(app_with_shell());
  ASSERT_FALSE(no_dir.has_value());
  EXPECT_EQ(no_dir.error(), "Application app directory is not setup correctly.");

  ::setenv("XDG_DATA_HOME", "/nowhere/data", 1);
  auto runner = FFMPEG::create(app_with_shell());
  ASSERT_TRUE(runner.has_value()) << runner.error();
  EXPECT_EQ(runner->get_asset_dir(), "/nowhere/data/com.vorthanex.app/assets");
}

}  // namespace
