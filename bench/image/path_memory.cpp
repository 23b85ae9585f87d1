// Peak memory of each still path through the optimiser, per pixel of the picture (run by hand; no
// test runs it):
//   path_memory [side, default 4096] [animation canvas side, default 2048]
// Makes a photo-like side x side picture (a gradient with noise, opaque and with a varying alpha)
// in each of the five formats, then compresses or converts each source into each target in a
// child process of its own and prints the child's peak resident memory, less that of a child
// that does nothing, divided by the pixels: the bytes a pixel costs on that path, the figure the
// optimiser's memory budget is made of. Then the animated paths, for one frame on a canvas of
// the second side, per canvas pixel.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "image_bombs.h"
#include "optimizer/format.h"
#include "optimizer/gif_codec.h"
#include "optimizer/optimizer.h"
#include "optimizer/png_encoder.h"
#include "optimizer/webp_codec.h"

namespace {

namespace fs = std::filesystem;
using optimizer::OptimizerFormat;

using bench::in_child;
using bench::Run;

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A gradient with noise, so that no encoder finds it trivial; `alpha` varies the alpha too.
std::vector<uint8_t> photo(uint32_t side, bool alpha) {
  std::vector<uint8_t> rgba(size_t{side} * side * 4);
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const auto noise = static_cast<int>(seed >> 28) - 8;
      uint8_t* p = &rgba[(size_t{y} * side + x) * 4];
      p[0] = static_cast<uint8_t>(std::clamp(int(x * 255 / side) + noise, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(int(y * 255 / side) + noise, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(int((x + y) * 127 / side) - noise, 0, 255));
      p[3] = alpha ? static_cast<uint8_t>(64 + (x ^ y) % 192) : 255;
    }
  return rgba;
}

void print(const std::string& path, const Run& run, long base_kib, double pixels) {
  const double bytes = static_cast<double>(run.peak_kib - base_kib) * 1024;
  std::printf("%-26s peak %8.1f MiB  %6.2f bytes/pixel  %7.2f s  %s\n", path.c_str(),
              static_cast<double>(run.peak_kib) / 1024, bytes / pixels, run.seconds,
              run.ok ? "ok" : run.error.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t side = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 4096;
  const uint32_t canvas = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 2048;
  const fs::path dir = fs::temp_directory_path() / ("path-memory-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const OptimizerFormat formats[] = {OptimizerFormat::Jpeg, OptimizerFormat::Png,
                                     OptimizerFormat::Gif, OptimizerFormat::WebP,
                                     OptimizerFormat::Tiff};
  const char* ext[] = {"jpg", "png", "gif", "webp", "tif"};
  const optimizer::OptimizerParams params;  // quality 75, as the application's default
  const long base_kib = in_child([] { return optimizer::Status{}; }).peak_kib;
  const double pixels = double(side) * side;
  std::printf("%u x %u: %.1f megapixels; a child that does nothing peaks at %.1f MiB\n", side, side,
              pixels / 1e6, static_cast<double>(base_kib) / 1024);

  for (bool alpha : {false, true}) {
    const fs::path master = dir / (alpha ? "alpha.png" : "photo.png");
    in_child([&] {
      optimizer::PngEncodeOptions o;
      o.level = 0;
      auto png = optimizer::encode_png_lossless(photo(side, alpha), side, side, false, o);
      if (!png) return optimizer::Status(png.error());
      write_file(master, *png);
      return optimizer::Status{};
    });
    for (size_t s = 0; s < std::size(formats); ++s) {
      const fs::path source = dir / ((alpha ? "alpha." : "photo.") + std::string(ext[s]));
      if (formats[s] != OptimizerFormat::Png) {
        // Lossless WebP keeps the source's pixels; the GIF source is the palette picture.
        optimizer::OptimizerParams make = params;
        make.webp_lossless = true;
        const Run made =
            in_child([&] { return optimizer::convert(master, source, make, formats[s]); });
        if (!made.ok) {
          std::printf("cannot make %s: %s\n", source.c_str(), made.error.c_str());
          continue;
        }
      }
      for (size_t t = 0; t < std::size(formats); ++t) {
        if (alpha && formats[t] == OptimizerFormat::Jpeg && formats[s] == OptimizerFormat::Jpeg)
          continue;
        const fs::path out = dir / "out";
        const Run run = in_child([&] {
          return s == t ? optimizer::compress(source, out, params)
                        : optimizer::convert(source, out, params, formats[t]);
        });
        print(std::string(alpha ? "alpha " : "") + optimizer::format_name(formats[s]) + " -> " +
                  optimizer::format_name(formats[t]),
              run, base_kib, pixels);
      }
    }
  }

  // Animations: one frame on a canvas x canvas screen, per canvas pixel; and a GIF frame far
  // larger than its one-pixel screen, per frame pixel.
  const double canvas_pixels = double(canvas) * canvas;
  const fs::path gif = dir / "canvas.gif", webp = dir / "canvas.webp", out = dir / "out";
  in_child([&] {
    const auto rgba = photo(canvas, false);
    optimizer::AnimationInfo info;
    info.width = info.height = canvas;
    optimizer::GifAnimationWriter g(75);
    optimizer::WebPAnimationWriter w(optimizer::WebPEncodeOptions{});
    for (optimizer::FrameSink* sink :
         {static_cast<optimizer::FrameSink*>(&g), static_cast<optimizer::FrameSink*>(&w)}) {
      if (auto s = sink->begin(info); !s) return s;
      for (int f = 0; f < 2; ++f)
        if (auto s = sink->frame(rgba, 100); !s) return s;
    }
    auto gb = g.finish();
    auto wb = w.finish();
    if (!gb || !wb) return optimizer::Status(gb ? wb.error() : gb.error());
    write_file(gif, *gb);
    write_file(webp, *wb);
    return optimizer::Status{};
  });
  std::printf("animations: two frames on %u x %u (%.1f megapixels)\n", canvas, canvas,
              canvas_pixels / 1e6);
  print("anim GIF -> GIF", in_child([&] { return optimizer::compress(gif, out, params); }),
        base_kib, canvas_pixels);
  print("anim GIF -> WebP",
        in_child([&] { return optimizer::convert(gif, out, params, OptimizerFormat::WebP); }),
        base_kib, canvas_pixels);
  print("anim WebP -> WebP", in_child([&] { return optimizer::compress(webp, out, params); }),
        base_kib, canvas_pixels);
  print("anim WebP -> GIF",
        in_child([&] { return optimizer::convert(webp, out, params, OptimizerFormat::Gif); }),
        base_kib, canvas_pixels);
  const image_bombs::Bytes sparse = image_bombs::animated_gif(canvas, canvas, 1);
  write_file(gif, sparse);
  std::printf("one one-pixel frame on %u x %u, per canvas pixel\n", canvas, canvas);
  print("sparse GIF -> GIF", in_child([&] { return optimizer::compress(gif, out, params); }),
        base_kib, canvas_pixels);
  print("sparse GIF -> WebP",
        in_child([&] { return optimizer::convert(gif, out, params, OptimizerFormat::WebP); }),
        base_kib, canvas_pixels);
  // The frame's own buffers: one frame of canvas x canvas on a one-pixel screen, per frame pixel.
  write_file(gif, image_bombs::gif_frames_past_screen(1, 1, static_cast<uint16_t>(canvas), 1));
  std::printf("one %u x %u frame on a one-pixel screen, per frame pixel\n", canvas, canvas);
  print("past screen GIF -> GIF", in_child([&] { return optimizer::compress(gif, out, params); }),
        base_kib, canvas_pixels);
  print("past screen GIF -> WebP",
        in_child([&] { return optimizer::convert(gif, out, params, OptimizerFormat::WebP); }),
        base_kib, canvas_pixels);
  print("past screen GIF -> PNG",
        in_child([&] { return optimizer::convert(gif, out, params, OptimizerFormat::Png); }),
        base_kib, canvas_pixels);
  write_file(webp, image_bombs::animated_webp(canvas, canvas, 1));
  print("sparse WebP -> WebP", in_child([&] { return optimizer::compress(webp, out, params); }),
        base_kib, canvas_pixels);
  print("sparse WebP -> GIF",
        in_child([&] { return optimizer::convert(webp, out, params, OptimizerFormat::Gif); }),
        base_kib, canvas_pixels);
  fs::remove_all(dir);
  return 0;
}
