#include "image_bombs.h"

#include <webp/encode.h>

#include <stdexcept>
#include <string>

#include "libjpeg_encoder.h"

namespace image_bombs {

namespace {

void le16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void le24(Bytes& b, std::uint32_t v) {
  le16(b, v);
  b.push_back(static_cast<std::uint8_t>(v >> 16));
}
void le32(Bytes& b, std::uint32_t v) {
  le16(b, v);
  le16(b, v >> 16);
}
void append(Bytes& b, const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }
void chunk(Bytes& b, const std::string& id, const Bytes& payload) {
  append(b, id);
  le32(b, static_cast<std::uint32_t>(payload.size()));
  b.insert(b.end(), payload.begin(), payload.end());
  if (payload.size() % 2) b.push_back(0);
}

// The VP8L chunk of a lossless 1 x 1 WebP of one opaque red pixel.
Bytes one_pixel_vp8l() {
  const std::uint8_t rgba[4] = {255, 0, 0, 255};
  std::uint8_t* out = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(rgba, 1, 1, 4, &out);
  if (size < 20) throw std::runtime_error("libwebp could not encode one pixel");
  Bytes webp(out, out + size);
  WebPFree(out);
  return Bytes(webp.begin() + 12, webp.end());  // past "RIFF" size "WEBP": the VP8L chunk
}

}  // namespace

Bytes animated_gif(std::uint16_t width, std::uint16_t height, std::uint32_t frames) {
  Bytes b;
  append(b, "GIF89a");
  le16(b, width);
  le16(b, height);
  b.insert(b.end(), {0x80, 0, 0});            // a global table of 2 colours
  b.insert(b.end(), {255, 0, 0, 0, 0, 255});  // red, blue
  b.insert(b.end(), {0x21, 0xFF, 11});
  append(b, "NETSCAPE2.0");
  b.insert(b.end(), {3, 1, 0, 0, 0});  // loop forever
  for (std::uint32_t f = 0; f < frames; ++f) {
    b.insert(b.end(), {0x21, 0xF9, 4, 0x04, 10, 0, 0, 0});  // keep, 100 ms
    b.push_back(0x2C);  // 1 x 1, each frame one pixel further along the top row
    le16(b, f % width);
    b.insert(b.end(), {0, 0, 1, 0, 1, 0, 0});
    // LZW, minimum code size 2: clear (4), index 0, end (5) as 3-bit codes.
    b.insert(b.end(), {2, 2, 0x44, 0x01, 0});
  }
  b.push_back(0x3B);
  return b;
}

Bytes animated_webp(std::uint32_t width, std::uint32_t height, std::uint32_t frames) {
  const Bytes pixel = one_pixel_vp8l();
  Bytes body;
  append(body, "WEBP");
  Bytes vp8x = {0x02, 0, 0, 0};  // animation
  le24(vp8x, width - 1);
  le24(vp8x, height - 1);
  chunk(body, "VP8X", vp8x);
  Bytes anim;
  le32(anim, 0);  // background: transparent
  le16(anim, 0);  // loop forever
  chunk(body, "ANIM", anim);
  for (std::uint32_t f = 0; f < frames; ++f) {
    Bytes anmf;
    le24(anmf, f % (width / 2));  // x / 2: each frame two pixels further along the top row
    le24(anmf, 0);                // y / 2
    le24(anmf, 0);                // width - 1
    le24(anmf, 0);                // height - 1
    le24(anmf, 100);
    anmf.push_back(0x02);  // no blending, no disposal
    anmf.insert(anmf.end(), pixel.begin(), pixel.end());
    chunk(body, "ANMF", anmf);
  }
  Bytes b;
  append(b, "RIFF");
  le32(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes progressive_jpeg(int width, int height, int scans) {
  constexpr int kBands = 63, kPassesAtMost = 8;
  if (scans < 2 || scans > 1 + kBands * kPassesAtMost)
    throw std::invalid_argument("progressive_jpeg: 2 to 505 scans");
  // Each AC coefficient alone, in passes of successive approximation (Al from passes - 1 down
  // to 0); the passes are spread over the coefficients so that they add up to scans - 1.
  std::vector<jpeg_scan_info> script;
  script.push_back({1, {0}, 0, 0, 0, 0});
  const int ac = scans - 1;
  for (int k = 1; k <= kBands; ++k) {
    const int passes = ac / kBands + (k <= ac % kBands ? 1 : 0);
    for (int p = 0; p < passes; ++p) {
      const int al = passes - 1 - p;
      script.push_back({1, {0}, k, k, p == 0 ? 0 : al + 1, al});
    }
  }
  return libjpeg_encoder::encode(
      {width, height, 1, JCS_GRAYSCALE},
      [&](jpeg_compress_struct& c) {
        jpeg_set_quality(&c, 95, TRUE);
        c.optimize_coding = TRUE;
        c.scan_info = script.data();
        c.num_scans = static_cast<int>(script.size());
      },
      [&](std::uint32_t y, JSAMPLE* row) {
        for (int x = 0; x < width; ++x)
          row[static_cast<std::size_t>(x)] = static_cast<JSAMPLE>((x * 7 + y * 3) ^ x);
      });
}

int jpeg_scans(const Bytes& jpeg) {
  // Between markers every FF is followed by 00 (stuffing) or a restart code, so counting FF DA
  // pairs counts the scan headers.
  int scans = 0;
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) ++scans;
  return scans;
}

}  // namespace image_bombs
