// Command-line front to the image optimiser for the benchmark:
//   optimizer_cli compress <in> <out> [quality]
//   optimizer_cli convert <in> <out> <jpeg|png|gif|webp|tiff> [quality]
// The record is built from the quality as the application builds it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "optimizer/optimizer.h"

namespace {

// Spreads one quality over every format: PNG's is capped at 100, and 100 or more makes PNG
// lossless; for example, q = 120 gives png_quality 100 and png_lossless true, while the JPEG, GIF
// and WebP qualities stay 120.
optimizer::OptimizerParams params_for(unsigned q) {
  optimizer::OptimizerParams p;
  p.jpeg_quality = q;
  p.png_quality = q < 100 ? q : 100;
  p.png_lossless = q >= 100;
  p.gif_quality = q;
  p.webp_quality = q;
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s compress <in> <out> [q] | convert <in> <out> <fmt> [q]\n",
                 argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  optimizer::Status s;
  if (mode == "compress") {
    // std::atoi gives 0 for text that is not a number, so such a quality runs as 0.
    const unsigned q = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 75;
    s = optimizer::compress(argv[2], argv[3], params_for(q));
  } else if (mode == "convert" && argc > 4) {
    const std::string f = argv[4];
    const unsigned q = argc > 5 ? static_cast<unsigned>(std::atoi(argv[5])) : 75;
    // Any other name, a misspelled one included, selects TIFF.
    optimizer::OptimizerFormat target = f == "jpeg" || f == "jpg" ? optimizer::OptimizerFormat::Jpeg
                                        : f == "png"              ? optimizer::OptimizerFormat::Png
                                        : f == "gif"              ? optimizer::OptimizerFormat::Gif
                                        : f == "webp"             ? optimizer::OptimizerFormat::WebP
                                                      : optimizer::OptimizerFormat::Tiff;
    s = optimizer::convert(argv[2], argv[3], params_for(q), target);
  } else {
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
  }
  // Exit codes: 2 for bad arguments, 1 when the optimiser fails, 0 on success.
  if (!s) {
    std::fprintf(stderr, "%s\n", s.error().text().c_str());
    return 1;
  }
  return 0;
}
