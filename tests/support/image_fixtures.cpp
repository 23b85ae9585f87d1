/*
 * Test fixtures written and read through libvips. Each public function calls start() first, which
 * initialises the library once. A synthetic photo() underlies most writers, which add grayscale,
 * an ICC profile, an orientation, alpha or frames, and then pick a saver by extension. Readers
 * report a file's size, bands, pages, profile, interlacing, orientation, interpretation and
 * loader, or return raw samples, regional means or a Lanczos3 resize. Comparing those samples
 * checks the code under test.
 */
#include "image_fixtures.h"

#include <cctype>
#include <fstream>
#include <stdexcept>
#include <vips/vips8>

namespace image_fixtures {

using vips::VImage;

namespace {

void start() {
  // A local static runs the lambda once. If VIPS_INIT throws, initialisation is not complete, so
  // the next call tries again.
  static const bool started = [] {
    if (VIPS_INIT("image-fixtures") != 0) throw std::runtime_error("libvips failed to start");
    return true;
  }();
  (void)started;
}

VImage photo(int width, int height, int seed) {
  VImage xy = VImage::xyz(width, height);
  VImage x = xy[0];
  VImage y = xy[1];
  // Red ramps across from 40 towards 220, green down from 50 towards 210, and blue is a sine of x
  // + y around 120 ± 50.
  VImage r = x * (180.0 / width) + 40;
  VImage g = y * (160.0 / height) + 50;
  VImage b = ((x + y) * (720.0 / (width + height))).sin() * 50 + 120;
  auto noise = [&](int s) {
    return VImage::gaussnoise(
        width, height, VImage::option()->set("sigma", 14.0)->set("mean", 0.0)->set("seed", s));
  };
  // Each band gets its own noise seed (seed, seed + 1, seed + 2), so one seed always gives the
  // same picture.
  VImage rgb = (r + noise(seed)).bandjoin(g + noise(seed + 1)).bandjoin(b + noise(seed + 2));
  rgb = rgb.gaussblur(0.7).cast(VIPS_FORMAT_UCHAR);
  // Tagging the three bands as sRGB tells the savers and colour conversions how to read them.
  return rgb.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

VImage with_icc(VImage image, const char* profile) {
  VipsBlob* blob = nullptr;
  if (vips_profile_load(profile, &blob, nullptr) != 0)
    throw std::runtime_error("no built-in profile");
  std::size_t length = 0;
  const void* data = vips_blob_get(blob, &length);
  // Setting metadata on a fresh copy leaves the caller's image untouched.
  image = image.copy();
  vips_image_set_blob_copy(image.get_image(), VIPS_META_ICC_NAME, data, length);
  // The profile bytes were copied into the image, so our reference to the blob can be dropped.
  vips_area_unref(VIPS_AREA(blob));
  return image;
}

void save(VImage image, const fs::path& path, int quality) {
  std::string ext = path.extension().string();
  // Lowercasing lets ".JPG" and ".jpg" pick the same saver. Only JPEG and WebP use quality, and
  // any other extension throws.
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".jpg" || ext == ".jpeg") {
    image.jpegsave(path.c_str(), VImage::option()->set("Q", quality));
  } else if (ext == ".webp") {
    image.webpsave(path.c_str(), VImage::option()->set("Q", quality));
  } else if (ext == ".png") {
    image.pngsave(path.c_str());
  } else if (ext == ".gif") {
    image.gifsave(path.c_str());
  } else if (ext == ".tif" || ext == ".tiff") {
    image.tiffsave(path.c_str());
  } else {
    throw std::runtime_error("no fixture writer for " + ext);
  }
}

}  // namespace

void write_photo(const fs::path& path, const PhotoOptions& o) {
  start();
  VImage image = photo(o.width, o.height, 7);
  if (o.gray) image = image.colourspace(VIPS_INTERPRETATION_B_W);
  // Orientation 0 means none is written.
  if (o.icc) image = with_icc(image, o.gray ? "srgb" : "srgb");
  if (o.orientation != 0) {
    image = image.copy();
    image.set(VIPS_META_ORIENTATION, o.orientation);
  }
  save(image, path, o.quality);
}

void write_alpha_square(const fs::path& path, int size, int square_from, int square_to) {
  start();
  VImage xy = VImage::xyz(size, size);
  // Each comparison gives 255 where true and 0 where false. For example, size 8 with square_from 2
  // and square_to 6 makes pixels with x and y in [2, 6) opaque white and the rest transparent
  // black.
  VImage inside =
      (xy[0] >= square_from) & (xy[0] < square_to) & (xy[1] >= square_from) & (xy[1] < square_to);
  VImage rgb = VImage::bandjoin({inside, inside, inside});  // 255 inside, 0 outside
  VImage rgba = rgb.bandjoin(inside).cast(VIPS_FORMAT_UCHAR);
  rgba.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
      .pngsave(path.c_str());
}

void write_animated_gif(const fs::path& path, int width, int height, int frames) {
  start();
  std::vector<VImage> pages;
  for (int i = 0; i < frames; ++i) pages.push_back(photo(width, height, 100 + i));
  // Frames are stacked top to bottom into one strip of height × frames rows. The page height tells
  // gifsave where each frame ends, the delay gives 100 ms per frame, and loop 0 repeats forever.
  VImage strip = VImage::arrayjoin(pages, VImage::option()->set("across", 1)).copy();
  strip.set(VIPS_META_PAGE_HEIGHT, height);
  strip.set("delay", std::vector<int>(static_cast<std::size_t>(frames), 100));
  strip.set("loop", 0);
  strip.gifsave(path.c_str());
}

void write_cmyk_jpeg(const fs::path& path, int width, int height) {
  start();
  // The sRGB profile attached here is the input profile that icc_export converts from.
  VImage rgb = with_icc(photo(width, height, 11), "srgb");
  VImage cmyk = rgb.icc_export(VImage::option()->set("output_profile", "cmyk"));
  cmyk.jpegsave(path.c_str(), VImage::option()->set("Q", 90));
}

void write_marked_jpeg(const fs::path& path, int width, int height, int orientation,
                       exif_block::Type type) {
  start();
  VImage xy = VImage::xyz(width, height);
  // The top-left quarter becomes red (255, 0, 0) and the rest blue (0, 0, 255). For 64 × 32, that
  // quarter is x < 32, y < 16.
  VImage mark = (xy[0] < width / 2) & (xy[1] < height / 2);  // 255 in the top-left quarter
  VImage red = mark;
  VImage green = mark * 0;
  VImage blue = 255 - mark;
  VImage rgb = VImage::bandjoin({red, green, blue})
                   .cast(VIPS_FORMAT_UCHAR)
                   .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  if (orientation == 0 || type == exif_block::Type::Short) {
    if (orientation != 0) rgb.set(VIPS_META_ORIENTATION, orientation);
    rgb.jpegsave(path.c_str(), VImage::option()->set("Q", 95));
    return;
  }
  // libvips writes the tag as a SHORT only: the other types go in as an EXIF segment of our own,
  // right after the start-of-image marker of a file saved without metadata.
  void* data = nullptr;
  std::size_t size = 0;
  // The buffer is saved stripped, so no EXIF from libvips sits beside the segment added below.
  rgb.write_to_buffer(".jpg", &data, &size, VImage::option()->set("Q", 95)->set("strip", true));
  const auto* jpeg = static_cast<const std::uint8_t*>(data);
  const auto tiff = exif_block::with_orientation(orientation, true, type);
  // The length counts its own 2 bytes, the 6 of "Exif\0\0" and the TIFF block. Any block here is 8
  // header + 2 count + 12 entry + 4 link = 26 bytes, so the length is 34.
  const std::size_t length = 2 + 6 + tiff.size();
  // The SOI marker is followed by our APP1 and then the rest of the file.
  std::vector<std::uint8_t> out(jpeg, jpeg + 2);
  out.insert(out.end(), {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                         static_cast<std::uint8_t>(length), 'E', 'x', 'i', 'f', 0, 0});
  out.insert(out.end(), tiff.begin(), tiff.end());
  out.insert(out.end(), jpeg + 2, jpeg + size);
  // libvips allocated the buffer, so it is freed with g_free.
  g_free(data);
  write_bytes(path, out);
}

// A missing file gives an empty vector.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// std::filesystem::resize_file throws on failure and zero-fills if the size grows.
void truncate_to(const fs::path& path, std::uintmax_t size) { fs::resize_file(path, size); }

Decoded inspect(const fs::path& path) {
  start();
  VImage image = VImage::new_from_file(path.c_str());
  Decoded d;
  d.width = image.width();
  d.height = image.height();
  d.bands = image.bands();
  // Fields whose metadata is absent keep the Decoded defaults. get_typeof returns 0 for a missing
  // field.
  if (image.get_typeof("n-pages") != 0) d.pages = image.get_int("n-pages");
  d.has_icc = image.get_typeof(VIPS_META_ICC_NAME) != 0;
  if (d.has_icc) {
    size_t n = 0;
    const void* blob = image.get_blob(VIPS_META_ICC_NAME, &n);
    d.icc.assign(static_cast<const std::uint8_t*>(blob),
                 static_cast<const std::uint8_t*>(blob) + n);
  }
  d.interlaced = image.get_typeof("interlaced") != 0 && image.get_int("interlaced") != 0;
  if (image.get_typeof(VIPS_META_ORIENTATION) != 0)
    d.orientation = image.get_int(VIPS_META_ORIENTATION);
  d.interpretation = vips_enum_nick(VIPS_TYPE_INTERPRETATION, image.interpretation());
  d.loader = image.get_string("vips-loader");
  return d;
}

std::vector<double> mean_color(const fs::path& path, int left, int top, int width, int height) {
  start();
  // The rectangle must lie inside the image. Each band's average is returned in band order.
  VImage region = VImage::new_from_file(path.c_str()).extract_area(left, top, width, height);
  std::vector<double> means;
  for (int b = 0; b < region.bands(); ++b) means.push_back(region[b].avg());
  return means;
}

std::vector<std::uint8_t> pixels(const fs::path& path) {
  start();
  // The result holds interleaved 8-bit samples, row after row.
  VImage image = VImage::new_from_file(path.c_str()).cast(VIPS_FORMAT_UCHAR);
  std::size_t size = 0;
  void* data = image.write_to_memory(&size);
  std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(data),
                                static_cast<std::uint8_t*>(data) + size);
  g_free(data);
  return out;
}

std::vector<std::uint8_t> lanczos3_pixels(const fs::path& path, int width, int height) {
  start();
  VImage image = VImage::new_from_file(path.c_str());
  // Separate horizontal and vertical factors give exactly width × height. A gap of 0 keeps the
  // Lanczos3 kernel in use for the whole reduction.
  VImage resized = image.resize(static_cast<double>(width) / image.width(),
                                VImage::option()
                                    ->set("vscale", static_cast<double>(height) / image.height())
                                    ->set("kernel", VIPS_KERNEL_LANCZOS3)
                                    ->set("gap", 0.0));
  std::size_t size = 0;
  void* data = resized.cast(VIPS_FORMAT_UCHAR).write_to_memory(&size);
  std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(data),
                                static_cast<std::uint8_t*>(data) + size);
  g_free(data);
  return out;
}

fs::path kept(const std::string& name) { return fs::path(VORTHANEX_IMAGE_FIXTURES) / name; }

}  // namespace image_fixtures
