// JPEG decoding, keeping CMYK and converting it, and re-encoding what decodes; and the scan
// limit checked from the markers alone, which must agree with the decoder's: refuse what the
// decoder refuses for its scans, and nothing that it decodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "optimizer/jpeg_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  const bool few_scans = optimizer::check_jpeg_scans(in).ok();
  for (bool keep_cmyk : {true, false}) {
    auto pic = optimizer::decode_jpeg(in, keep_cmyk);
    if (pic && !few_scans) std::abort();
    if (!pic && few_scans && pic.error().message.ends_with("too many progressive scans"))
      std::abort();
    if (!pic || pic->raster.pixels.size() > (1u << 20)) continue;
    optimizer::JpegEncodeOptions o;
    o.icc = pic->meta.icc;
    o.cmyk_inverted = pic->cmyk_inverted;
    o.standard_tables = pic->standard_jpeg_tables;
    o.source_grid = pic->jpeg_grid;
    (void)optimizer::encode_jpeg(pic->raster, o);
  }
  return 0;
}
