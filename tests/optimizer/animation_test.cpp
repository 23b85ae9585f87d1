// What a still target takes of an animated source: its first frame as shown, never a later one.
#include <gtest/gtest.h>

#include "optimizer/optimizer.h"
#include "optimizer_support.h"

namespace optimizer {
namespace {

using namespace optimizer::testing;

TEST(OptimizerAnimation, AStillTargetGetsTheFirstFrameOfAnAnimatedGifOrWebP) {
  constexpr uint32_t kSide = 16;
  // Two full frames that differ everywhere: a later frame leaves no pixel as the first.
  const Raster first = quadrants(kSide, kSide, PixelFormat::Rgba);
  Raster second = first;
  for (auto& sample : second.pixels) sample = static_cast<uint8_t>(255 - sample);
  for (size_t i = 3; i < second.pixels.size(); i += 4) second.pixels[i] = 255;

  GifSpec gif;
  gif.w = gif.h = kSide;
  gif.palette = {kRed, kGreen, kBlue, kWhite};
  Raster gif_first = *make_raster(kSide, kSide, PixelFormat::Rgb);
  for (int frame = 0; frame < 2; ++frame) {
    GifSpec::Frame f;
    for (uint32_t i = 0; i < kSide * kSide; ++i) {
      const uint8_t index = static_cast<uint8_t>((i + frame) % 4);
      f.indices.push_back(index);
      if (frame == 0) std::copy_n(gif.palette[index].data(), 3, &gif_first.pixels[i * 3]);
    }
    gif.frames.push_back(std::move(f));
  }
  struct Case {
    const char* name;
    Bytes animation;
    const Raster& first;
  } cases[] = {
      {"gif", make_gif(gif), gif_first},
      {"webp", make_webp_animation({{first, 100}, {second, 100}}, 0), first},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir / "in", c.animation);
    for (auto target : {OptimizerFormat::Png, OptimizerFormat::Tiff}) {
      ASSERT_TRUE(convert(dir / "in", dir / "out", at_quality(100), target).ok());
      EXPECT_EQ(max_abs_diff(decode_file(dir / "out").raster, c.first), 0);
    }
  }
}

}  // namespace
}  // namespace optimizer
