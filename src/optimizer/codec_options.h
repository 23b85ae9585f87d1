#pragma once
// The choices of the optimiser's parameter record that codec adapters take as they are.

namespace optimizer {

enum class ChromaSubsampling { Auto, Yuv444, Yuv422, Yuv420 };
enum class TiffCompression { Deflate, Lzw, PackBits, None };

}  // namespace optimizer
