// The JPEG encoder's own coefficient path, checked against libjpeg-turbo's encoder: the same
// table and sampling must give the same coefficients (to one step) when we round, and trellis
// quantisation must give a smaller file that still decodes close to the picture.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "libjpeg_encoder.h"
#include "optimizer/jpeg_codec.h"
#include "optimizer_support.h"

namespace optimizer {
namespace {

using namespace optimizer::testing;

// The coefficients of a file, as libjpeg-turbo reads them back.
struct Frame {
  struct Component {
    int h = 0, v = 0;
    uint32_t width_in_blocks = 0, height_in_blocks = 0;
    std::array<unsigned, 64> quant{};
    std::vector<int16_t> coefs;  // blocks row by row, natural order
  };
  J_COLOR_SPACE space = JCS_UNKNOWN;
  std::vector<Component> components;
};

Frame read_frame(const Bytes& jpeg) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&d, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d);
  Frame f;
  f.space = d.jpeg_color_space;
  for (int i = 0; i < d.num_components; ++i) {
    const jpeg_component_info& info = d.comp_info[i];
    Frame::Component c;
    c.h = info.h_samp_factor;
    c.v = info.v_samp_factor;
    c.width_in_blocks = info.width_in_blocks;
    c.height_in_blocks = info.height_in_blocks;
    for (int j = 0; j < 64; ++j) c.quant[static_cast<size_t>(j)] = info.quant_table->quantval[j];
    for (JDIMENSION y = 0; y < info.height_in_blocks; ++y) {
      JBLOCKARRAY row =
          d.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&d), arrays[i], y, 1, FALSE);
      const int16_t* p = row[0][0];
      c.coefs.insert(c.coefs.end(), p, p + size_t{info.width_in_blocks} * 64);
    }
    f.components.push_back(std::move(c));
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return f;
}

// libjpeg-turbo's own encoder on `r`, with the tables and sampling factors of `like`.
Bytes libjpeg_encode(const Raster& r, const Frame& like, bool cmyk_inverted) {
  const J_COLOR_SPACE space = r.format == PixelFormat::Gray   ? JCS_GRAYSCALE
                              : r.format == PixelFormat::Cmyk ? JCS_CMYK
                                                              : JCS_RGB;
  // libjpeg takes CMYK as Adobe-inverted.
  const bool invert = r.format == PixelFormat::Cmyk && !cmyk_inverted;
  return libjpeg_encoder::encode(
      {static_cast<int>(r.width), static_cast<int>(r.height),
       static_cast<int>(channels_of(r.format)), space},
      [&](jpeg_compress_struct& c) {
        if (r.format == PixelFormat::Cmyk) jpeg_set_colorspace(&c, JCS_YCCK);
        for (size_t i = 0; i < like.components.size(); ++i) {
          const int slot = static_cast<int>(i);
          jpeg_add_quant_table(&c, slot, like.components[i].quant.data(), 100, TRUE);
          c.comp_info[slot].quant_tbl_no = slot;
          c.comp_info[slot].h_samp_factor = like.components[i].h;
          c.comp_info[slot].v_samp_factor = like.components[i].v;
        }
      },
      [&](uint32_t y, JSAMPLE* row) {
        for (size_t i = 0; i < r.stride(); ++i)
          row[i] = static_cast<JSAMPLE>(invert ? 255 - r.row(y)[i] : r.row(y)[i]);
      });
}

Raster cmyk_of(const Raster& rgb) {
  Raster r = *make_raster(rgb.width, rgb.height, PixelFormat::Cmyk);
  for (size_t i = 0, n = size_t{rgb.width} * rgb.height; i < n; ++i) {
    const uint8_t* p = rgb.pixels.data() + i * 3;
    uint8_t* q = r.pixels.data() + i * 4;
    q[0] = static_cast<uint8_t>(255 - p[0]);
    q[1] = static_cast<uint8_t>(255 - p[1]);
    q[2] = static_cast<uint8_t>(255 - p[2]);
    q[3] = static_cast<uint8_t>((p[0] + p[1]) / 4);
  }
  return r;
}

struct EncodeCase {
  const char* name;
  Raster raster;
  ChromaSubsampling subsampling;
  bool cmyk_inverted;
  bool standard_tables;
  double tolerance;  // mean absolute difference of the decoded picture, trellis on
};

// Odd sizes, so that blocks at the right and bottom edges are partly outside the picture and
// MCUs hang over it in both directions.
std::vector<EncodeCase> encode_cases() {
  const Raster ph = photo(61, 45, 7);
  return {
      {"photo, automatic (4:2:0)", ph, ChromaSubsampling::Auto, false, false, 4.0},
      {"photo 4:4:4", ph, ChromaSubsampling::Yuv444, false, false, 4.0},
      {"photo 4:2:2, standard tables", ph, ChromaSubsampling::Yuv422, false, true, 4.0},
      {"photo 4:2:0", photo(33, 17, 2), ChromaSubsampling::Yuv420, false, false, 4.0},
      // Halving the chroma of red beside green loses much at the edges, trellis or not.
      {"flat colour with sharp edges", quadrants(37, 23), ChromaSubsampling::Auto, false, false,
       8.0},
      {"gray", *convert_raster(ph, PixelFormat::Gray), ChromaSubsampling::Auto, false, false, 4.0},
      {"CMYK", cmyk_of(ph), ChromaSubsampling::Auto, false, false, 4.0},
      {"CMYK, Adobe-inverted", cmyk_of(ph), ChromaSubsampling::Auto, true, false, 4.0},
  };
}

JpegEncodeOptions options_for(const EncodeCase& c, uint32_t quality, bool trellis) {
  JpegEncodeOptions o;
  o.quality = quality;
  o.subsampling = c.subsampling;
  o.cmyk_inverted = c.cmyk_inverted;
  o.standard_tables = c.standard_tables;
  o.trellis = trellis;
  return o;
}

// A wrong DCT scale, coefficient order, colour conversion, downsampling or edge replication
// moves coefficients by more than the one step that libjpeg's integer arithmetic can.
TEST(OptimizerJpegCoefficients, RoundedTheyAreWithinOneStepOfLibjpegTurbo) {
  for (const EncodeCase& c : encode_cases()) {
    for (uint32_t quality : {50u, 90u}) {
      SCOPED_TRACE(std::string(c.name) + ", quality " + std::to_string(quality));
      auto ours = encode_jpeg(c.raster, options_for(c, quality, /*trellis=*/false));
      ASSERT_TRUE(ours.has_value()) << ours.error().text();
      const Frame a = read_frame(*ours);
      const Frame b = read_frame(libjpeg_encode(c.raster, a, c.cmyk_inverted));
      ASSERT_EQ(a.space, b.space);
      ASSERT_EQ(a.components.size(), b.components.size());
      for (size_t i = 0; i < a.components.size(); ++i) {
        SCOPED_TRACE("component " + std::to_string(i));
        const auto &x = a.components[i], &y = b.components[i];
        ASSERT_EQ(x.width_in_blocks, y.width_in_blocks);
        ASSERT_EQ(x.height_in_blocks, y.height_in_blocks);
        ASSERT_EQ(x.coefs.size(), y.coefs.size());
        int worst = 0;
        size_t at = 0;
        for (size_t j = 0; j < x.coefs.size(); ++j)
          if (std::abs(x.coefs[j] - y.coefs[j]) > worst)
            worst = std::abs(x.coefs[j] - y.coefs[j]), at = j;
        EXPECT_LE(worst, 1) << "block " << at / 64 << ", coefficient " << at % 64 << ": "
                            << x.coefs[at] << " against " << y.coefs[at];
      }
    }
  }
}

TEST(OptimizerJpegCoefficients, TrellisGivesNoLargerFileThatStillDecodesClose) {
  for (const EncodeCase& c : encode_cases()) {
    for (bool progressive : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (progressive ? ", progressive" : ", baseline"));
      JpegEncodeOptions rounded = options_for(c, 75, false), trellis = options_for(c, 75, true);
      rounded.progressive = trellis.progressive = progressive;
      auto plain = encode_jpeg(c.raster, rounded);
      auto rd = encode_jpeg(c.raster, trellis);
      ASSERT_TRUE(plain.has_value() && rd.has_value());
      EXPECT_LE(rd->size(), plain->size());
      auto a = decode_jpeg(*plain, /*keep_cmyk=*/true), b = decode_jpeg(*rd, /*keep_cmyk=*/true);
      ASSERT_TRUE(a.has_value() && b.has_value());
      Raster expected = c.raster;
      if (c.raster.format == PixelFormat::Cmyk && c.cmyk_inverted != b->cmyk_inverted)
        for (auto& s : expected.pixels) s = static_cast<uint8_t>(255 - s);
      const double err = mean_abs_diff(b->raster, expected);
      EXPECT_LT(err, c.tolerance);
      EXPECT_LT(err, mean_abs_diff(a->raster, expected) + 0.5) << "trellis loses far more";
    }
  }
}

}  // namespace
}  // namespace optimizer
