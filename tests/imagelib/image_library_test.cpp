/*
 * Tests the image library's open, load, resize_exact, save and read_dimensions on generated
 * fixtures in a temporary folder. The file extension alone picks the decoder, and damaged or
 * corrupted sources must fail at open. Errors under many threads must each carry their own text.
 * load reads only the header and turns the dimensions upright by the orientation tag, and
 * resize_exact hits exact sizes without dark rims at transparent edges. save writes only PNG,
 * keeping the colour profile, dropping orientation and turning CMYK into sRGB.
 */
#include "imagelib/image_library.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "image_fixtures.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace fx = image_fixtures;

// Owns a temporary folder for each test, and path names a file inside it.
class ImageLibrary : public ::testing::Test {
 protected:
  fs::path path(const std::string& name) const { return dir_ / name; }

  // Opens, saves as PNG and reads the PNG back: what the pipeline's working file holds.
  fx::Decoded round_trip(const fs::path& source, const imagelib::Image* resized = nullptr) {
    auto image = imagelib::open(source);
    EXPECT_TRUE(image) << image.error();
    const fs::path out = path("out.png");
    // The resized image is saved when one is given, otherwise the opened one. Both go to out.png,
    // which each call overwrites.
    auto saved = imagelib::save(resized ? *resized : *image, out);
    EXPECT_TRUE(saved) << saved.error();
    return fx::inspect(out);
  }

  test_support::TempDir dir_{"imagelib"};
};

// Upper-case extensions and both spellings of JPEG and TIFF must open. Every photo fixture is 96
// by 64 without alpha, and only the square written with transparency reports alpha.
TEST_F(ImageLibrary, OpensEachFormatWithTheDecoderOfItsExtension) {
  fx::write_alpha_square(path("alpha.png"), 40, 10, 30);
  struct Case {
    const char* name;
    fx::PhotoOptions options;
    unsigned bands;
  };
  const Case cases[] = {
      {"photo.jpg", {}, 3},
      {"PHOTO.JPEG", {}, 3},
      {"photo.png", {}, 3},
      {"photo.webp", {}, 3},
      {"photo.gif", {}, 3},
      {"photo.tif", {}, 3},
      {"photo.TIFF", {}, 3},
      {"gray.jpg", {.gray = true}, 1},
      {"gray.png", {.gray = true}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fx::write_photo(path(c.name), c.options);
    auto image = imagelib::open(path(c.name));
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->dimensions(), (imagelib::Dimensions{96, 64}));
    EXPECT_FALSE(image->has_alpha());
  }
  auto alpha = imagelib::open(path("alpha.png"));
  ASSERT_TRUE(alpha) << alpha.error();
  EXPECT_TRUE(alpha->has_alpha());
}

// Three copies of one PNG. Named .jpg, it goes to the JPEG decoder and fails there. With an
// unknown extension or none, it is refused before any decoding, with the path quoted in the
// message.
TEST_F(ImageLibrary, TheExtensionChoosesTheDecoderWhateverTheContent) {
  fx::write_photo(path("photo.png"));
  fs::copy_file(path("photo.png"), path("png-named.jpg"));
  fs::copy_file(path("photo.png"), path("photo.bmp"));
  fs::copy_file(path("photo.png"), path("photo"));

  auto misnamed = imagelib::open(path("png-named.jpg"));
  ASSERT_FALSE(misnamed);
  EXPECT_NE(misnamed.error().find("Not a JPEG file"), std::string::npos) << misnamed.error();
  for (const char* name : {"photo.bmp", "photo"}) {
    auto r = imagelib::open(path(name));
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), "\"" + path(name).string() + "\" is not a known image file format");
  }
  auto missing = imagelib::open(path("missing.png"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos)
      << missing.error();
}

// libvips decodes lazily and by default fills in what a damaged file lacks; a damaged source
// must fail when it is opened, not come out as a half-grey picture or fail later at save.
TEST_F(ImageLibrary, DamagedFilesFailWhenOpened) {
  for (const char* name : {"photo.jpg", "photo.png", "photo.webp", "photo.gif", "photo.tif"}) {
    fx::write_photo(path(name), {.width = 256, .height = 192});
    const auto size = fs::file_size(path(name));
    // Cuts to nothing, to the first 12 bytes, to half and to all but the last 40 bytes, so the
    // damage falls at the start, the middle or near the end.
    for (std::uintmax_t keep : {std::uintmax_t{0}, std::uintmax_t{12}, size / 2, size - 40}) {
      SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(keep));
      const fs::path cut = path("cut-" + std::to_string(keep) + "-" + name);
      fs::copy_file(path(name), cut);
      fx::truncate_to(cut, keep);
      auto image = imagelib::open(cut);
      EXPECT_FALSE(image);
      if (!image) {
        EXPECT_FALSE(image.error().empty());
      }
    }
  }
}

// Offset of the first frame's LZW minimum code size in a GIF.
std::size_t gif_lzw_size_offset(const std::vector<std::uint8_t>& b) {
  // Skips the 13 bytes of header and screen descriptor, plus a global colour table of 3 << (n+1)
  // bytes when bit 0x80 of byte 10 is set. With n = 7 that table is 768 bytes, so i starts at 781.
  // Each extension is a 0x21 introducer, a label, and sub-blocks ending at a zero length.
  std::size_t i = 13;
  if (b[10] & 0x80) i += 3u << ((b[10] & 7) + 1);
  while (b[i] == 0x21) {  // extensions: label, then sub-blocks up to a zero length
    i += 2;
    while (b[i] != 0) i += b[i] + 1u;
    ++i;
  }
  // The image descriptor is 10 bytes, and its last byte flags a local colour table. The byte after
  // all of this is the LZW minimum code size.
  std::size_t lzw = i + 10;  // image descriptor
  if (b[i + 9] & 0x80) lzw += 3u << ((b[i + 9] & 7) + 1);
  return lzw;
}

// Returns the index where the byte sequence first starts, or b.size() when it does not occur.
std::size_t find(const std::vector<std::uint8_t>& b, std::initializer_list<std::uint8_t> what) {
  auto it = std::search(b.begin(), b.end(), what.begin(), what.end());
  return static_cast<std::size_t>(it - b.begin());
}

TEST_F(ImageLibrary, CorruptFilesFailWhenOpened) {
  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    const char* name;
    void (*corrupt)(Bytes&);
  };
  const Case cases[] = {
      // Inside the IDAT data: the chunk's CRC no longer matches.
      {"photo.png", [](Bytes& b) { b[b.size() / 2] ^= 0xFF; }},
      // The frame header's sample precision.
      {"photo.jpg",
       [](Bytes& b) {
         // The +4 steps over the two marker bytes and the two length bytes to reach the precision
         // byte.
         b[find(b, {0xFF, 0xC0}) + 4] = 3;
       }},
      {"photo.gif", [](Bytes& b) { b[gif_lzw_size_offset(b)] = 15; }},
      // The first directory's offset, past the end of the file.
      {"photo.tif", [](Bytes& b) { b[7] = 0x7F; }},
      // The VP8 key frame's start code.
      {"photo.webp",
       [](Bytes& b) {
         b[find(b, {0x9D, 0x01, 0x2A})] = 0;
       }},
  };
  // Each format is damaged in a spot its decoder checks, so open itself must report the failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fx::write_photo(path(c.name), {.width = 256, .height = 192});
    auto bytes = fx::read_bytes(path(c.name));
    c.corrupt(bytes);
    const fs::path bad = path(std::string("bad-") + c.name);
    fx::write_bytes(bad, bytes);
    auto image = imagelib::open(bad);
    EXPECT_FALSE(image);
  }
}

// libvips keeps one error buffer for the whole process. Many calls failing at once, beside calls
// that succeed with a warning, must each report the text they report alone: neither another
// call's text nor none.
TEST_F(ImageLibrary, ConcurrentFailuresEachReportTheirOwnError) {
  using Bytes = std::vector<std::uint8_t>;
  std::vector<fs::path> failing;
  // Writes a 256 x 192 photo, applies the damage to its bytes, and adds the damaged copy to the
  // failing list.
  auto damaged = [&](const char* name, auto&& damage) {
    fx::write_photo(path(name), {.width = 256, .height = 192});
    Bytes bytes = fx::read_bytes(path(name));
    damage(bytes);
    const fs::path bad = path(std::string("bad-") + name);
    fx::write_bytes(bad, bytes);
    failing.push_back(bad);
  };
  damaged("photo.png", [](Bytes& b) { b[b.size() / 2] ^= 0xFF; });
  damaged("photo.jpg", [](Bytes& b) { b[find(b, {0xFF, 0xC0}) + 4] = 3; });
  damaged("cut.jpg", [](Bytes& b) { b.resize(b.size() / 2); });
  damaged("photo.gif", [](Bytes& b) { b[gif_lzw_size_offset(b)] = 15; });
  damaged("photo.tif", [](Bytes& b) { b[7] = 0x7F; });
  damaged("photo.webp", [](Bytes& b) { b[find(b, {0x9D, 0x01, 0x2A})] = 0; });
  fx::write_photo(path("png.png"));
  fs::copy_file(path("png.png"), path("png-named.jpg"));
  // An intact PNG named .jpg also fails, with the JPEG decoder's own text.
  failing.push_back(path("png-named.jpg"));
  // Two stray bytes before the scan header: libjpeg warns, and the picture still opens.
  fx::write_photo(path("stray.jpg"), {.width = 256, .height = 192});
  Bytes stray = fx::read_bytes(path("stray.jpg"));
  stray.insert(stray.begin() + static_cast<std::ptrdiff_t>(find(stray, {0xFF, 0xDA})), {1, 2});
  fx::write_bytes(path("stray.jpg"), stray);

  // What each reports alone, on a resize as the pipeline makes one.
  auto resize = [&](const fs::path& source, const fs::path& out) -> std::string {
    // Returns the first error along open, resize and save, or an empty string when all three
    // succeed.
    auto image = imagelib::open(source);
    if (!image) return image.error();
    auto resized = imagelib::resize_exact(*image, 40, 30);
    if (!resized) return resized.error();
    auto saved = imagelib::save(*resized, out);
    return saved ? "" : saved.error();
  };
  std::vector<std::string> alone;
  // Each fixture's solo text must be non-empty and not the generic fallback, so a lost or borrowed
  // message would show.
  for (const auto& f : failing) {
    alone.push_back(resize(f, path("alone.png")));
    ASSERT_FALSE(alone.back().empty()) << f;
    ASSERT_NE(alone.back(), "libvips operation failed") << f;
  }
  ASSERT_EQ(resize(path("stray.jpg"), path("alone.png")), "");
  ASSERT_EQ(std::set<std::string>(alone.begin(), alone.end()).size(), alone.size())
      << "two fixtures fail with the same text: their errors could not be told apart";

  // Every third job warns and succeeds; the others fail.
  constexpr int kJobs = 60;
  std::vector<std::string> got(kJobs);
  // Every thread decrements and then spins until the counter hits zero, so all jobs start their
  // work at nearly the same moment.
  std::atomic<int> waiting{kJobs};
  std::vector<std::thread> jobs;
  for (int i = 0; i < kJobs; ++i) {
    jobs.emplace_back([&, i] {
      --waiting;
      while (waiting.load() > 0) std::this_thread::yield();
      // Jobs with i % 3 == 0 take the warning JPEG, and the others cycle through the seven failing
      // files. Job 10, for instance, uses failing[3], the GIF, and is compared with alone[3].
      const fs::path source = i % 3 == 0 ? path("stray.jpg") : failing[i % failing.size()];
      // Each job saves to its own file, so one job's output never overwrites another's.
      got[i] = resize(source, path("out-" + std::to_string(i) + ".png"));
    });
  }
  for (auto& j : jobs) j.join();
  for (int i = 0; i < kJobs; ++i) {
    SCOPED_TRACE("job " + std::to_string(i));
    EXPECT_EQ(got[i], i % 3 == 0 ? "" : alone[i % failing.size()]);
  }
}

TEST_F(ImageLibrary, LoadReadsTheHeaderWithoutDecoding) {
  // The header claims 100000 x 100000, and load must succeed without needing the memory that
  // decoding such a size would take.
  auto huge = imagelib::load(fx::kept("huge_header.png"));
  ASSERT_TRUE(huge) << huge.error();
  EXPECT_EQ(huge->dimensions(), (imagelib::Dimensions{100000, 100000}));
}

// Orientation 1 is upright, 3 is turned half-way, and 6 and 8 are the two quarter turns that swap
// width and height. So for 6, the stored 80 x 40 shows as 40 x 80, with red at left 20, top 0.
TEST_F(ImageLibrary, DecodeTurnsThePixelsUprightByTheOrientationTag) {
  struct Case {
    int orientation;
    imagelib::Dimensions shown;
    int red_left, red_top;  // where the stored top-left quarter shows
  };
  // Stored 80 x 40 with its top-left quarter (40 x 20) red.
  const Case cases[] = {
      {1, {80, 40}, 0, 0},
      {3, {80, 40}, 40, 20},
      {6, {40, 80}, 20, 0},
      {8, {40, 80}, 0, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    const fs::path source = path("marked-" + std::to_string(c.orientation) + ".jpg");
    fx::write_marked_jpeg(source, 80, 40, c.orientation);
    auto loaded = imagelib::load(source);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->dimensions(), c.shown);
    auto saved = round_trip(source);
    EXPECT_EQ(saved.width, static_cast<int>(c.shown.width));
    EXPECT_EQ(saved.height, static_cast<int>(c.shown.height));
    EXPECT_EQ(saved.orientation, 0);
    // Samples sit 2 pixels in from a quarter's corner and are 4 pixels smaller, keeping blurred
    // borders out. For orientation 6: qw is 16 and qh is 36, red is sampled at 22,2, and the
    // opposite quarter lies at 40-20-16-4 = 0 and 80-0-36-4 = 40, sampled at 2,42.
    const int qw = static_cast<int>(c.shown.width) / 2 - 4;
    const int qh = static_cast<int>(c.shown.height) / 2 - 4;
    const int left = static_cast<int>(c.shown.width) - c.red_left - qw - 4;  // the opposite quarter
    const int top = static_cast<int>(c.shown.height) - c.red_top - qh - 4;
    auto red = fx::mean_color(path("out.png"), c.red_left + 2, c.red_top + 2, qw, qh);
    auto blue = fx::mean_color(path("out.png"), left + 2, top + 2, qw, qh);
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[2], 50);
    EXPECT_LT(blue[0], 50);
    EXPECT_GT(blue[2], 200);
  }
}

TEST_F(ImageLibrary, ResizeGivesExactlyTheAskedSize) {
  fx::write_photo(path("photo.jpg"));
  auto image = imagelib::open(path("photo.jpg"));
  ASSERT_TRUE(image) << image.error();
  // Covers shrinking, enlarging, extreme changes of aspect, a single pixel and the source's own
  // size.
  const imagelib::Dimensions sizes[] = {{1000, 3}, {1, 1},     {37, 499},
                                        {96, 64},  {191, 129}, {13, 7}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    auto resized = imagelib::resize_exact(*image, size.width, size.height);
    ASSERT_TRUE(resized) << resized.error();
    EXPECT_EQ(resized->dimensions(), size);
    ASSERT_TRUE(imagelib::save(*resized, path("out.png")));
    auto saved = fx::inspect(path("out.png"));
    EXPECT_EQ(saved.width, static_cast<int>(size.width));
    EXPECT_EQ(saved.height, static_cast<int>(size.height));
  }
  // A zero dimension is refused.
  EXPECT_FALSE(imagelib::resize_exact(*image, 0, 10));
}

TEST_F(ImageLibrary, ResizeDoesNotDarkenTheEdgesOfTransparentShapes) {
  // White square on transparent black: without premultiplied alpha, the black of the
  // invisible pixels bleeds into the square's edge and leaves a grey rim.
  fx::write_alpha_square(path("alpha.png"), 64, 16, 48);
  auto image = imagelib::open(path("alpha.png"));
  ASSERT_TRUE(image) << image.error();
  auto resized = imagelib::resize_exact(*image, 27, 27);
  ASSERT_TRUE(resized) << resized.error();
  ASSERT_TRUE(imagelib::save(*resized, path("small.png")));
  ASSERT_EQ(fx::inspect(path("small.png")).bands, 4);
  const auto px = fx::pixels(path("small.png"));
  int edge_pixels = 0;
  // Pixels are RGBA. Those with alpha below 16 are skipped, since their colour is not seen, and
  // every other pixel must keep red at 235 or more. Pixels with alpha below 240 are counted, so
  // the check is shown to reach partly transparent edges.
  for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
    if (px[i + 3] < 16) continue;
    if (px[i + 3] < 240) ++edge_pixels;
    EXPECT_GE(px[i], 235) << "pixel " << i / 4 << " alpha " << int(px[i + 3]);
  }
  EXPECT_GT(edge_pixels, 0);
}

TEST_F(ImageLibrary, SaveKeepsTheProfileAndNothingElse) {
  fx::write_photo(path("tagged.jpg"), {.icc = true, .orientation = 6});
  ASSERT_EQ(fx::inspect(path("tagged.jpg")).orientation, 6);
  auto saved = round_trip(path("tagged.jpg"));
  EXPECT_TRUE(saved.has_icc);
  EXPECT_EQ(saved.orientation, 0);
  EXPECT_EQ(saved.loader, "pngload");
  // The default 96 x 64 fixture with orientation 6 comes out as 64 x 96: the pixels turned and the
  // tag gone.
  EXPECT_EQ(saved.width, 64);
  EXPECT_EQ(saved.height, 96);
}

TEST_F(ImageLibrary, SaveTurnsCmykIntoRgb) {
  fx::write_cmyk_jpeg(path("cmyk.jpg"), 48, 32);
  ASSERT_EQ(fx::inspect(path("cmyk.jpg")).interpretation, "cmyk");
  auto saved = round_trip(path("cmyk.jpg"));
  // Four CMYK bands become three sRGB bands, and a profile is attached to the result.
  EXPECT_EQ(saved.bands, 3);
  EXPECT_EQ(saved.interpretation, "srgb");
  EXPECT_TRUE(saved.has_icc);
}

TEST_F(ImageLibrary, SaveWritesOnlyPng) {
  fx::write_photo(path("photo.jpg"));
  auto image = imagelib::open(path("photo.jpg"));
  ASSERT_TRUE(image) << image.error();
  // An extension other than .png is refused and nothing is written. A target in a missing folder
  // is refused too.
  auto jpeg = imagelib::save(*image, path("out.jpg"));
  ASSERT_FALSE(jpeg);
  EXPECT_FALSE(fs::exists(path("out.jpg")));
  EXPECT_FALSE(imagelib::save(*image, path("missing-folder/out.png")));
}

TEST_F(ImageLibrary, ReadDimensionsUsesTheOpenFileAndTheNamesExtension) {
  fx::write_photo(path("photo.webp"), {.width = 33, .height = 21});
  // Orientation 8 swaps the sides, so read_dimensions must report 21 x 33 for this file.
  fx::write_photo(path("turned.jpg"), {.width = 33, .height = 21, .orientation = 8});
  fs::copy_file(path("photo.webp"), path("webp-named.png"));
  struct Case {
    const char* name;
    bool ok;
    imagelib::Dimensions size;
  };
  const Case cases[] = {
      {"photo.webp", true, {33, 21}},
      {"turned.jpg", true, {21, 33}},
      {"webp-named.png", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = ::open(path(c.name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto size = imagelib::read_dimensions(fd, path(c.name));
    ::close(fd);
    ASSERT_EQ(size.has_value(), c.ok) << (size ? "" : size.error());
    if (c.ok) {
      EXPECT_EQ(*size, c.size);
    }
  }
  const int fd = ::open(path("photo.webp").c_str(), O_RDONLY | O_CLOEXEC);
  // The name need not exist on disk, since only its extension is used. One outside the known set
  // gives the format error with the name quoted.
  auto unknown = imagelib::read_dimensions(fd, "photo.heic");
  ::close(fd);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "\"photo.heic\" is not a known image file format");
}

}  // namespace
