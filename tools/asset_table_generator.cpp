// asset_table_generator: turns the interface's build output into the embedded asset table.
//
//   asset_table_generator <input dir> <output.cpp> <output.bin> <qualified::function> [quality]
//
// Exits 1 with one line on standard error when the folder cannot be read or lacks index.html.
#include <cstdio>
#include <string>

#include "tools/asset_table_builder.h"

int main(int argc, char** argv) {
  if (argc < 5 || argc > 6) {
    std::fprintf(stderr, "usage: %s <input dir> <output.cpp> <output.bin> <function> [quality]\n",
                 argv[0]);
    return 2;
  }
  tools::GeneratorOptions options{argv[1], argv[2], argv[3], argv[4], 11};
  if (argc == 6) options.quality = std::stoi(argv[5]);
  const auto written = tools::generate(options);
  if (!written) {
    std::fprintf(stderr, "asset_table_generator: %s\n", written.error().c_str());
    return 1;
  }
  if (*written == tools::Written::Updated) {
    std::printf("asset table written from %s\n", argv[1]);
  }
  return 0;
}
