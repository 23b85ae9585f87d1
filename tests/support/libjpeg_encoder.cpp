/*
 * Runs libjpeg's compressor into a malloc'd memory buffer, feeding it one scanline at a time from
 * a single row buffer that fill_row refills for each row.
 */
#include "libjpeg_encoder.h"

#include <cstdlib>

namespace libjpeg_encoder {

std::vector<std::uint8_t> encode(
    const Image& image, const std::function<void(jpeg_compress_struct&)>& configure,
    const std::function<void(std::uint32_t y, JSAMPLE* row)>& fill_row) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  jpeg_mem_dest(&c, &out, &out_size);
  c.image_width = static_cast<JDIMENSION>(image.width);
  c.image_height = static_cast<JDIMENSION>(image.height);
  c.input_components = image.components;
  c.in_color_space = image.color_space;
  // The input colour space and component count must be set first, because jpeg_set_defaults picks
  // its settings from them; configure runs afterwards, so its changes override the defaults.
  jpeg_set_defaults(&c);
  configure(c);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(image.width) *
                           static_cast<std::size_t>(image.components));
  while (c.next_scanline < c.image_height) {
    fill_row(c.next_scanline, row.data());
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<std::uint8_t> jpeg(out, out + out_size);
  // jpeg_mem_dest allocated the output with malloc, so it is freed here once the bytes are copied
  // out.
  std::free(out);
  return jpeg;
}

}  // namespace libjpeg_encoder
