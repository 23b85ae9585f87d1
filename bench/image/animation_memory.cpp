// Peak memory of whole animations through the optimiser, against their frame count (run by hand;
// no test runs it):
//   animation_memory [canvas side, default 1024]
// For 8, 32 and 128 frames of a side x side canvas it makes an animated GIF and an animated WebP
// (every frame different: a square moving over a gradient), then runs each animated path in a
// child process of its own and prints the child's peak resident memory and wall time:
// GIF -> GIF, GIF -> WebP, WebP -> WebP and WebP -> GIF. With memory bounded by a few canvases
// the peak stays flat as the frame count grows. Last, the crafted bombs (one-pixel frames on
// canvases whose frames add up past the pixel limit) must be refused at once, in little memory.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "image_bombs.h"
#include "optimizer/gif_codec.h"
#include "optimizer/optimizer.h"
#include "optimizer/webp_codec.h"

namespace {

namespace fs = std::filesystem;
using optimizer::OptimizerFormat;

using bench::in_child;
using bench::Run;

// Frame f: a gradient with a square that has moved f steps.
std::vector<uint8_t> frame_pixels(uint32_t side, uint32_t f) {
  std::vector<uint8_t> rgba(size_t{side} * side * 4);
  const uint32_t square = side / 8, at = (f * side / 64) % (side - square);
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      uint8_t* p = &rgba[(size_t{y} * side + x) * 4];
      const bool inside = x >= at && x < at + square && y >= at && y < at + square;
      p[0] = inside ? 250 : static_cast<uint8_t>(x * 255 / side);
      p[1] = inside ? 40 : static_cast<uint8_t>(y * 255 / side);
      p[2] = inside ? 40 : static_cast<uint8_t>((x + y) * 127 / side);
      p[3] = 255;
    }
  return rgba;
}

template <class Writer>
void write_animation(Writer& writer, uint32_t side, uint32_t frames, const fs::path& path) {
  optimizer::AnimationInfo info;
  info.width = info.height = side;
  if (!writer.begin(info).ok()) std::abort();
  for (uint32_t f = 0; f < frames; ++f)
    if (!writer.frame(frame_pixels(side, f), 80).ok()) std::abort();
  auto bytes = writer.finish();
  if (!bytes) std::abort();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()),
             static_cast<std::streamsize>(bytes->size()));
}

void print(const char* path, uint32_t frames, uint32_t side, const Run& run) {
  std::printf("%-14s %6u frames of %5u x %-5u  peak %8.1f MiB  %7.2f s  %s\n", path, frames, side,
              side, static_cast<double>(run.peak_kib) / 1024, run.seconds,
              run.ok ? "ok" : run.error.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t side = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 1024;
  const fs::path dir =
      fs::temp_directory_path() / ("animation-memory-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  optimizer::OptimizerParams params;  // quality 75, as the application's default
  std::printf("one canvas: %.1f MiB of RGBA\n", side * double(side) * 4 / (1 << 20));
  for (uint32_t frames : {8u, 32u, 128u}) {
    const fs::path gif = dir / "in.gif", webp = dir / "in.webp", out = dir / "out";
    // Made in a child too: libimagequant's OpenMP threads do not survive a fork, so this process
    // never starts them.
    in_child([&] {
      optimizer::GifAnimationWriter g(75);
      write_animation(g, side, frames, gif);
      optimizer::WebPAnimationWriter w(optimizer::WebPEncodeOptions{});
      write_animation(w, side, frames, webp);
      return optimizer::Status{};
    });
    print("GIF -> GIF", frames, side,
          in_child([&] { return optimizer::compress(gif, out, params); }));
    print("GIF -> WebP", frames, side,
          in_child([&] { return optimizer::convert(gif, out, params, OptimizerFormat::WebP); }));
    print("WebP -> WebP", frames, side,
          in_child([&] { return optimizer::compress(webp, out, params); }));
    print("WebP -> GIF", frames, side,
          in_child([&] { return optimizer::convert(webp, out, params, OptimizerFormat::Gif); }));
  }
  // Past the pixel limit: refused from the blocks, before any canvas is made.
  struct Bomb {
    const char* name;
    image_bombs::Bytes bytes;
    uint32_t frames, side;
  };
  const Bomb bombs[] = {
      {"bomb GIF", image_bombs::animated_gif(16383, 16383, 50), 50, 16383},
      {"bomb WebP", image_bombs::animated_webp(16383, 16383, 50), 50, 16383},
      {"bomb GIF", image_bombs::animated_gif(2000, 2000, 3000), 3000, 2000},
      {"bomb WebP", image_bombs::animated_webp(2000, 2000, 3000), 3000, 2000},
  };
  for (const auto& b : bombs) {
    const fs::path in = dir / "bomb", out = dir / "out";
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.bytes.data()),
               static_cast<std::streamsize>(b.bytes.size()));
    print(b.name, b.frames, b.side, in_child([&] { return optimizer::compress(in, out, params); }));
  }
  fs::remove_all(dir);
  return 0;
}
