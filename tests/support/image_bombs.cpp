#include "image_bombs.h"

#include <webp/encode.h>

#include <algorithm>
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
// A GIF89a header of a width x height screen with a global table of two colours: red, blue.
Bytes gif_screen(std::uint16_t width, std::uint16_t height) {
  Bytes b;
  append(b, "GIF89a");
  le16(b, width);
  le16(b, height);
  b.insert(b.end(), {0x80, 0, 0});            // a global table of 2 colours
  b.insert(b.end(), {255, 0, 0, 0, 0, 255});  // red, blue
  return b;
}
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
  Bytes b = gif_screen(width, height);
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

namespace {

// LSB-first codes of a changing width, as GIF's LZW data carries them.
class CodeWriter {
 public:
  void put(std::uint32_t code, int width) {
    bits_ |= std::uint64_t{code} << filled_;
    for (filled_ += width; filled_ >= 8; filled_ -= 8, bits_ >>= 8)
      bytes_.push_back(static_cast<std::uint8_t>(bits_));
  }
  Bytes finish() {
    if (filled_ > 0) bytes_.push_back(static_cast<std::uint8_t>(bits_));
    return std::move(bytes_);
  }

 private:
  Bytes bytes_;
  std::uint64_t bits_ = 0;
  int filled_ = 0;
};

// `pixels` pixels of index 0 in LZW of minimum code size 2, as a decoder reads it: after a clear
// code, a literal; then each code is the one about to be defined, a string one pixel longer than
// the one before. The code width grows when the next free code reaches 2^width.
Bytes densest_lzw(std::uint64_t pixels) {
  constexpr std::uint32_t kClear = 4, kEnd = 5, kFirstFree = 6, kLastUsed = 4093;
  CodeWriter out;
  int width = 3;
  std::uint32_t next = kFirstFree;
  bool first = true;
  auto emit = [&](std::uint32_t code) {
    out.put(code, width);
    if (code == kClear) {
      width = 3, next = kFirstFree, first = true;
      return;
    }
    if (!first) ++next;
    first = false;
    if (next == (1u << width) && width < 12) ++width;
  };
  // The string of code c after a clear: one pixel for the literal 0, c - 4 for the others.
  auto length_of = [](std::uint32_t code) -> std::uint64_t { return code == 0 ? 1 : code - 4; };
  emit(kClear);
  while (pixels > 0) {
    emit(0);
    --pixels;
    while (pixels > 0 && next <= kLastUsed && length_of(next) <= pixels) {
      pixels -= length_of(next);
      emit(next);
    }
    if (pixels > 0 && next <= kLastUsed) {  // the tail: an earlier, shorter string
      emit(pixels == 1 ? 0 : static_cast<std::uint32_t>(pixels + 4));
      pixels = 0;
    }
    if (pixels > 0) emit(kClear);
  }
  emit(kEnd);
  return out.finish();
}

void be32(Bytes& b, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t crc32_of(const Bytes& b, std::size_t from) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = from; i < b.size(); ++i) {
    crc ^= b[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void png_chunk(Bytes& b, const char* type, const Bytes& data) {
  be32(b, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = b.size();
  append(b, type);
  b.insert(b.end(), data.begin(), data.end());
  be32(b, crc32_of(b, start));
}

}  // namespace

Bytes gif_frames_past_screen(std::uint16_t width, std::uint16_t height, std::uint16_t frame_side,
                             std::uint32_t frames) {
  Bytes b = gif_screen(width, height);
  const Bytes data = densest_lzw(std::uint64_t{frame_side} * frame_side);
  for (std::uint32_t f = 0; f < frames; ++f) {
    b.insert(b.end(), {0x21, 0xF9, 4, 0x04, 10, 0, 0, 0});  // keep, 100 ms
    b.insert(b.end(), {0x2C, 0, 0, 0, 0});
    le16(b, frame_side);
    le16(b, frame_side);
    b.push_back(0);  // no local table, not interlaced
    b.push_back(2);  // minimum code size
    for (std::size_t at = 0; at < data.size(); at += 255) {
      const std::size_t n = std::min<std::size_t>(255, data.size() - at);
      b.push_back(static_cast<std::uint8_t>(n));
      b.insert(b.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    b.push_back(0);
  }
  b.push_back(0x3B);
  return b;
}

Bytes png_header(std::uint32_t width, std::uint32_t height, std::uint8_t color_type,
                 std::uint8_t bit_depth) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  be32(ihdr, width);
  be32(ihdr, height);
  ihdr.insert(ihdr.end(), {bit_depth, color_type, 0, 0, 0});
  png_chunk(b, "IHDR", ihdr);
  // zlib header, then a stored (non-final) deflate block of 64 zero bytes: the first rows'
  // filter bytes and samples, all zero.
  Bytes idat = {0x78, 0x01, 0x00, 64, 0, 0xFF - 64, 0xFF};
  idat.resize(idat.size() + 64, 0);
  png_chunk(b, "IDAT", idat);
  return b;
}

Bytes tiff_header(std::uint32_t width, std::uint32_t height, std::uint16_t samples,
                  std::uint16_t bits, std::uint32_t pages) {
  // Per page: the arrays the directory points at (bits and formats per sample, extra samples),
  // a strip of 8 bytes, then the directory itself.
  Bytes b = {'I', 'I', 42, 0};
  const std::size_t first_ifd_at = b.size();
  le32(b, 0);
  std::size_t link_at = first_ifd_at;
  for (std::uint32_t p = 0; p < pages; ++p) {
    auto array_of = [&](std::uint16_t value, std::uint16_t count) {
      const auto at = static_cast<std::uint32_t>(b.size());
      for (std::uint16_t i = 0; i < count; ++i) le16(b, value);
      if (b.size() % 2) b.push_back(0);
      return at;
    };
    const std::uint32_t bits_at = array_of(bits, samples);
    const std::uint32_t formats_at = array_of(bits == 64 ? 3 : 1, samples);
    const std::uint16_t colors = samples >= 3 ? 3 : 1;
    const auto extras = static_cast<std::uint16_t>(samples - colors);
    const std::uint32_t extra_at = array_of(0, extras);
    const auto strip_at = static_cast<std::uint32_t>(b.size());
    b.resize(b.size() + 8, 0);
    const auto ifd_at = static_cast<std::uint32_t>(b.size());
    for (int i = 0; i < 4; ++i) b[link_at + i] = static_cast<std::uint8_t>(ifd_at >> (8 * i));
    struct Entry {
      std::uint16_t tag, type;
      std::uint32_t count, value;
    };
    // Up to two SHORT values sit in the entry itself; more are at an offset.
    auto inline_or = [&](std::uint16_t value, std::uint32_t offset) {
      return samples <= 2 ? std::uint32_t{value} | (samples == 2 ? std::uint32_t{value} << 16 : 0)
                          : offset;
    };
    std::vector<Entry> entries = {
        {256, 4, 1, width},
        {257, 4, 1, height},
        {258, 3, samples, inline_or(bits, bits_at)},
        {259, 3, 1, 1},                      // no compression
        {262, 3, 1, colors == 3 ? 2u : 1u},  // RGB, or gray with black at zero
        {273, 4, 1, strip_at},
        {277, 3, 1, samples},
        {278, 4, 1, height},
        {279, 4, 1, 8},
        {284, 3, 1, 1},  // contiguous samples
    };
    if (extras > 0) entries.push_back({338, 3, extras, extras <= 2 ? 0u : extra_at});
    entries.push_back({339, 3, samples, inline_or(bits == 64 ? 3 : 1, formats_at)});
    le16(b, static_cast<std::uint32_t>(entries.size()));
    for (const Entry& e : entries) {
      le16(b, e.tag);
      le16(b, e.type);
      le32(b, e.count);
      le32(b, e.value);
    }
    link_at = b.size();
    le32(b, 0);  // no next page, unless one follows
  }
  return b;
}

Bytes with_xmp_segments(const Bytes& jpeg, std::uint32_t count, std::uint32_t payload) {
  static const char kSignature[] = "http://ns.adobe.com/xap/1.0/";
  const std::size_t signature = sizeof kSignature;  // with its terminating zero
  if (payload + signature + 2 > 0xFFFF)
    throw std::invalid_argument("with_xmp_segments: a segment holds at most 65533 bytes");
  Bytes segment = {0xFF, 0xE1};
  const auto length = static_cast<std::uint32_t>(2 + signature + payload);
  segment.push_back(static_cast<std::uint8_t>(length >> 8));
  segment.push_back(static_cast<std::uint8_t>(length));
  segment.insert(segment.end(), kSignature, kSignature + signature);
  segment.resize(segment.size() + payload, ' ');
  Bytes b(jpeg.begin(), jpeg.begin() + 2);  // SOI
  b.reserve(jpeg.size() + std::size_t{count} * segment.size());
  for (std::uint32_t i = 0; i < count; ++i) b.insert(b.end(), segment.begin(), segment.end());
  b.insert(b.end(), jpeg.begin() + 2, jpeg.end());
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
