// compress_image through the dispatcher, with JSON arguments as the page sends them, on real
// pictures and the real optimiser.
//
// The fallback tests first run the optimiser directly on their fixture to check that it shows
// the case (for example "the first result is not smaller, the retry is"): a change in the
// optimiser that makes a fixture stop showing its case fails there, with that message, instead
// of the test passing without exercising the branch. They then expect the reply's file to hold
// exactly the bytes of the branch's own optimiser call; the optimiser is deterministic.
#include "lib/commands/image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <future>
#include <regex>
#include <set>

#include "image_bombs.h"
#include "image_fixtures.h"
#include "optimizer/optimizer.h"
#include "support/test_app.h"

namespace {

namespace fs = std::filesystem;
namespace fx = image_fixtures;
namespace bombs = image_bombs;
using framework::Json;
using framework::testing::TestApp;
using lib::commands::build_params;
using Bytes = std::vector<std::uint8_t>;

class ImagePipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(in_dir());
    fs::create_directories(scratch_dir());
  }
  fs::path in_dir() const { return t.home() / "in"; }
  fs::path scratch_dir() const { return t.home() / "scratch"; }
  fs::path in(const std::string& name) const { return in_dir() / name; }

  // compress_image with the given extra arguments (quality, dimensions) merged in.
  framework::Result<Json> compress(const fs::path& source, const std::string& target,
                                   Json extra = Json::object()) {
    Json args = {{"imagePath", source.string()}, {"convertToExtension", target}};
    for (auto& [k, v] : extra.items()) args[k] = v;
    return t.invoke("compress_image", args);
  }
  std::set<std::string> assets() const {
    std::set<std::string> names;
    if (!fs::exists(t.assets_dir())) return names;
    for (const auto& e : fs::directory_iterator(t.assets_dir()))
      names.insert(e.path().filename().string());
    return names;
  }
  // The optimiser run directly, outside the assets folder: the bytes one branch would produce.
  Bytes compressed(const fs::path& source, std::uint8_t quality, const std::string& ext) {
    const fs::path out = scratch_dir() / ("c" + std::to_string(n_++) + "." + ext);
    auto s = optimizer::compress(source, out, build_params(quality, ext));
    EXPECT_TRUE(s) << s.error().text();
    return fx::read_bytes(out);
  }
  Bytes converted(const fs::path& source, std::uint8_t quality, const std::string& ext) {
    const fs::path out = scratch_dir() / ("v" + std::to_string(n_++) + "." + ext);
    auto s = optimizer::convert(source, out, build_params(quality, ext),
                                *lib::commands::optimizer_format(ext));
    EXPECT_TRUE(s) << s.error().text();
    return fx::read_bytes(out);
  }
  // A JPEG as this application writes it, at `quality`: a source that recompresses badly.
  fs::path already_compressed_jpeg(int quality) {
    const fs::path original = scratch_dir() / "camera.jpg";
    fx::write_photo(original, {.width = 256, .height = 192, .quality = 95});
    const fs::path out = in("already-q" + std::to_string(quality) + ".jpg");
    fx::write_bytes(out, compressed(original, static_cast<std::uint8_t>(quality), "jpg"));
    return out;
  }

  TestApp t;
  int n_ = 0;
};

std::string error_of(const framework::Result<Json>& r) {
  return r ? "(no error: " + r->dump() + ")" : r.error();
}

TEST_F(ImagePipeline, ASameFormatJobIsCompressedIntoANamedResult) {
  fx::write_photo(in("photo.jpg"), {.width = 256, .height = 192, .quality = 95, .icc = true});
  const Bytes source = fx::read_bytes(in("photo.jpg"));
  auto r = compress(in("photo.jpg"), "jpeg");
  ASSERT_TRUE(r) << r.error();

  const std::string name = (*r)["fileName"];
  EXPECT_TRUE(std::regex_match(name, std::regex("img_[-_0-9a-zA-Z]{10}\\.jpeg"))) << name;
  const std::string path = (t.assets_dir() / name).string();
  EXPECT_EQ(r->dump(), R"({"fileName":")" + name + R"(","filePath":")" + path +
                           R"(","originalSize":)" + std::to_string(source.size()) +
                           R"(,"compressedSize":)" + std::to_string(fs::file_size(path)) + "}");
  EXPECT_LT(fs::file_size(path), source.size());
  // Compressed, not converted (jpg and jpeg are one format), and the profile is carried over.
  EXPECT_EQ(fx::read_bytes(path), compressed(in("photo.jpg"), 75, "jpeg"));
  // The coded coefficients carry the profile and the progressive scans through, as libvips
  // reads them.
  const fx::Decoded out = fx::inspect(path);
  EXPECT_TRUE(out.has_icc);
  EXPECT_EQ(out.icc, fx::inspect(in("photo.jpg")).icc);
  EXPECT_TRUE(out.interlaced);
  EXPECT_EQ(fx::read_bytes(in("photo.jpg")), source);
  EXPECT_EQ(assets(), std::set<std::string>{name});
}

TEST_F(ImagePipeline, AnAbsentOrNullQualityIs75) {
  fx::write_photo(in("photo.png"), {.width = 128, .height = 96});
  const Bytes at75 = compressed(in("photo.png"), 75, "png");
  for (const Json& extra : {Json::object(), Json{{"quality", nullptr}}, Json{{"quality", 75}}}) {
    auto r = compress(in("photo.png"), "png", extra);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(fx::read_bytes((*r)["filePath"].get<std::string>()), at75) << extra.dump();
  }
}

TEST_F(ImagePipeline, ConversionsWriteTheTargetFormat) {
  fx::write_photo(in("photo.jpg"), {.width = 96, .height = 64});
  fx::write_photo(in("photo.tif"), {.width = 96, .height = 64});
  fx::write_photo(in("gray.png"), {.width = 96, .height = 64, .gray = true});
  fx::write_photo(in("photo.webp"), {.width = 96, .height = 64});
  fx::write_alpha_square(in("logo.png"), 64, 16, 48);
  fx::write_animated_gif(in("anim.gif"), 48, 32, 4);
  struct Case {
    const char* source;
    const char* target;
    const char* loader;
    int width;
    int pages;
  };
  const Case cases[] = {
      {"photo.jpg", "PNG", "pngload", 96, 1},   {"photo.tif", "jpg", "jpegload", 96, 1},
      {"gray.png", "jpeg", "jpegload", 96, 1},  {"photo.webp", "gif", "gifload", 96, 1},
      {"logo.png", "webp", "webpload", 64, 1},  {"anim.gif", "webp", "webpload", 48, 4},
      {"photo.jpg", "TIFF", "tiffload", 96, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
    auto r = compress(in(c.source), c.target);
    ASSERT_TRUE(r) << r.error();
    std::string ext = c.target;
    for (auto& ch : ext) ch = static_cast<char>(std::tolower(ch));
    EXPECT_TRUE((*r)["fileName"].get<std::string>().ends_with("." + ext));
    const auto out = fx::inspect((*r)["filePath"].get<std::string>());
    EXPECT_EQ(out.loader, c.loader);
    EXPECT_EQ(out.pages, c.pages);
    EXPECT_EQ(out.width, c.width);
    fs::remove((*r)["filePath"].get<std::string>());
    EXPECT_TRUE(assets().empty()) << *assets().begin();
  }
}

TEST_F(ImagePipeline, LosslessPngKeepsEveryPixelEvenWhenNothingIsGained) {
  fx::write_photo(in("photo.png"), {.width = 128, .height = 96});
  const Bytes pixels = fx::pixels(in("photo.png"));
  auto r = compress(in("photo.png"), "png", {{"quality", 100}});
  ASSERT_TRUE(r) << r.error();
  const std::string first = (*r)["filePath"];
  EXPECT_LT((*r)["compressedSize"].get<std::uint64_t>(), (*r)["originalSize"].get<std::uint64_t>());
  EXPECT_EQ(fx::pixels(first), pixels);

  // Its own result cannot be made smaller without loss. The lower-quality retry of the
  // same-format fallback would quantise it; the copy keeps it exact.
  fs::copy_file(first, in("optimal.png"));
  ASSERT_GE(compressed(in("optimal.png"), 100, "png").size(), fs::file_size(in("optimal.png")));
  ASSERT_LT(compressed(in("optimal.png"), 60, "png").size(), fs::file_size(in("optimal.png")));
  auto again = compress(in("optimal.png"), "png", {{"quality", 100}});
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(fx::read_bytes((*again)["filePath"].get<std::string>()),
            fx::read_bytes(in("optimal.png")));
  EXPECT_EQ((*again)["compressedSize"], (*again)["originalSize"]);
}

TEST_F(ImagePipeline, SameFormatQualitiesOutsideTheRecordFailInItsChecks) {
  fx::write_photo(in("photo.jpg"));
  fx::write_photo(in("photo.png"));
  fx::write_photo(in("photo.webp"));
  const std::pair<int, const char*> cases[] = {
      {0, "Compression failed: Invalid GIF quality value [10003]"},
      {101, "Compression failed: Invalid JPEG quality value [10001]"},
      {255, "Compression failed: Invalid JPEG quality value [10001]"},
  };
  for (const auto& [quality, message] : cases) {
    for (const char* source : {"photo.jpg", "photo.png", "photo.webp"}) {
      SCOPED_TRACE(std::string(source) + " at " + std::to_string(quality));
      const std::string ext = fs::path(source).extension().string().substr(1);
      EXPECT_EQ(error_of(compress(in(source), ext, {{"quality", quality}})), message);
    }
  }
  EXPECT_TRUE(assets().empty());
}

// The leading bytes of each target's format.
std::string signature_of(const std::string& target) {
  if (target == "jpg" || target == "jpeg") return "\xFF\xD8\xFF";
  if (target == "png") return "\x89PNG\r\n\x1A\n";
  if (target == "webp") return "RIFF";
  if (target == "gif") return "GIF89a";
  return "?";
}

// The optimiser writes a compressed file in its input's own format, so a job that compressed
// because of the name would hand out PNG bytes named .jpg. Whatever the name, and whether the
// first result or a fallback is the reply, the file holds the asked-for format.
TEST_F(ImagePipeline, TheContentNotTheNameDecidesBetweenCompressAndConvert) {
  fx::write_photo(in("photo.png"), {.width = 128, .height = 96});
  fx::write_photo(in("tiny.png"), {.width = 2, .height = 2});  // any JPEG of it is larger
  fx::write_photo(in("photo.jpg"), {.width = 128, .height = 96});
  fs::copy_file(in("photo.png"), in("png-named.jpg"));
  fs::copy_file(in("photo.png"), in("png-named.JPEG"));
  fs::copy_file(in("photo.png"), in("png-unnamed"));
  fs::copy_file(in("tiny.png"), in("tiny-png-named.jpg"));
  fs::copy_file(in("photo.jpg"), in("jpeg-named.png"));
  ASSERT_GE(converted(in("tiny.png"), 75, "jpg").size(), fs::file_size(in("tiny.png")));
  struct Case {
    const char* source;
    const char* target;
    Json extra;
  };
  const Case cases[] = {
      {"png-named.jpg", "jpg", Json::object()},
      {"png-named.JPEG", "jpeg", Json::object()},
      {"png-unnamed", "jpg", Json::object()},
      {"png-unnamed", "png", Json::object()},
      {"png-named.jpg", "png", Json::object()},
      {"png-named.jpg", "webp", Json::object()},
      {"jpeg-named.png", "png", Json::object()},
      {"jpeg-named.png", "jpg", Json::object()},
      // Not smaller as JPEG: the fallback must not copy the PNG source into the .jpg.
      {"tiny-png-named.jpg", "jpg", Json::object()},
      {"tiny-png-named.jpg", "jpg", {{"quality", 40}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " -> " + c.target + " " + c.extra.dump());
    auto r = compress(in(c.source), c.target, c.extra);
    EXPECT_TRUE(r) << r.error();
    if (!r) continue;
    const Bytes out = fx::read_bytes((*r)["filePath"].get<std::string>());
    const std::string want = signature_of(c.target);
    EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(want.size())),
              want);
    EXPECT_EQ((*r)["compressedSize"].get<std::uint64_t>(), out.size());
    EXPECT_EQ(assets(), std::set<std::string>{(*r)["fileName"].get<std::string>()});
    fs::remove((*r)["filePath"].get<std::string>());
  }
}

TEST_F(ImagePipeline, TargetsOtherThanTheFiveAreRefusedByTheirLowerCasedName) {
  fx::write_photo(in("photo.jpg"));
  for (const char* target : {"bmp", "BMP"}) {
    EXPECT_EQ(error_of(compress(in("photo.jpg"), target)), "Unsupported image format: bmp");
    // The resized working file made before the refusal is removed.
    EXPECT_EQ(error_of(compress(in("photo.jpg"), target, {{"dimensions", {10, 10}}})),
              "Unsupported image format: bmp");
  }
  EXPECT_TRUE(assets().empty());
}

TEST_F(ImagePipeline, AResizeGoesThroughAPngWorkingFile) {
  fx::write_photo(in("photo.jpg"), {.width = 256, .height = 192, .quality = 95});
  fx::write_photo(in("photo.png"), {.width = 256, .height = 192});
  struct Case {
    const char* source;
    const char* target;
    Json dimensions;
    const char* loader;
    int width, height;
  };
  const Case cases[] = {
      // JPEG to JPEG: the PNG working file is converted, so the result holds JPEG data.
      {"photo.jpg", "jpeg", {40, 30}, "jpegload", 40, 30},
      {"photo.jpg", "png", {40, 30}, "pngload", 40, 30},
      {"photo.jpg", "webp", {300, 10}, "webpload", 300, 10},
      {"photo.png", "png", {16, 40}, "pngload", 16, 40},
      // A 0 in either place means no resize.
      {"photo.jpg", "jpeg", {0, 600}, "jpegload", 256, 192},
      {"photo.jpg", "jpeg", {800, 0}, "jpegload", 256, 192},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " -> " + c.target + " " + c.dimensions.dump());
    auto r = compress(in(c.source), c.target, {{"dimensions", c.dimensions}});
    ASSERT_TRUE(r) << r.error();
    const auto out = fx::inspect((*r)["filePath"].get<std::string>());
    EXPECT_EQ(out.loader, c.loader);
    EXPECT_EQ(out.width, c.width);
    EXPECT_EQ(out.height, c.height);
    EXPECT_EQ(assets(), std::set<std::string>{(*r)["fileName"].get<std::string>()});
    fs::remove((*r)["filePath"].get<std::string>());
  }
}

TEST_F(ImagePipeline, AnExactResizeWorksForEveryFactor) {
  // The top-left quarter red, the rest blue: on average a quarter red and three quarters blue,
  // whatever the size.
  fx::write_marked_jpeg(in("wide.jpg"), 2560, 1600, 0);
  const auto source_mean = fx::mean_color(in("wide.jpg"), 0, 0, 2560, 1600);
  struct Case {
    int width, height;
    bool exact;  // the reduce alone, as libvips's Lanczos3 gives it
  };
  const Case cases[] = {
      {640, 400, true}, {64, 40, true},   {5, 3, false},    {2, 1, false},
      {1, 1, false},    {2560, 1, false}, {1, 1600, false}, {7, 1600, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    auto r =
        compress(in("wide.jpg"), "png", {{"dimensions", {c.width, c.height}}, {"quality", 100}});
    ASSERT_TRUE(r) << r.error();
    const std::string out = (*r)["filePath"];
    const auto shown = fx::inspect(out);
    EXPECT_EQ(shown.width, c.width);
    EXPECT_EQ(shown.height, c.height);
    if (c.exact) {
      EXPECT_EQ(fx::pixels(out), fx::lanczos3_pixels(in("wide.jpg"), c.width, c.height));
    }
    const auto mean = fx::mean_color(out, 0, 0, c.width, c.height);
    for (std::size_t band = 0; band < 3; ++band) EXPECT_NEAR(mean[band], source_mean[band], 12);
    fs::remove(out);
  }
}

TEST_F(ImagePipeline, AnOrientedPhotoComesOutUprightWithOrWithoutAResize) {
  // Stored 160 x 80 with its top-left quarter red; orientation 6 shows it as 80 x 160 with the
  // red quarter top right. The tag's type must not matter: libvips (the resize) reads SHORT, LONG,
  // SSHORT and SLONG, and so must the optimiser (no resize).
  using exif_block::Type;
  struct Case {
    Type type;
    const char* target;
    Json extra;
    int width, height;
  };
  const Case cases[] = {
      {Type::Short, "jpeg", Json::object(), 80, 160},
      {Type::Long, "jpeg", Json::object(), 80, 160},
      {Type::Sshort, "jpeg", Json::object(), 80, 160},
      {Type::Slong, "jpeg", Json::object(), 80, 160},
      {Type::Short, "png", {{"dimensions", {40, 80}}, {"quality", 100}}, 40, 80},
      {Type::Long, "png", {{"dimensions", {40, 80}}, {"quality", 100}}, 40, 80},
      {Type::Sshort, "png", {{"dimensions", {40, 80}}, {"quality", 100}}, 40, 80},
      {Type::Slong, "png", {{"dimensions", {40, 80}}, {"quality", 100}}, 40, 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.type)) + " -> " + c.target + " " +
                 c.extra.dump());
    fx::write_marked_jpeg(in("phone.jpg"), 160, 80, 6, c.type);
    ASSERT_EQ(fx::inspect(in("phone.jpg")).orientation, 6) << "fixture: libvips reads the tag";
    auto r = compress(in("phone.jpg"), c.target, c.extra);
    ASSERT_TRUE(r) << r.error();
    const std::string out = (*r)["filePath"];
    const auto shown = fx::inspect(out);
    EXPECT_EQ(shown.width, c.width);
    EXPECT_EQ(shown.height, c.height);
    EXPECT_EQ(shown.orientation, 0);
    const int w = c.width, h = c.height;
    const auto top_right = fx::mean_color(out, w * 5 / 8, h / 16, w / 4, h * 3 / 8);
    const auto bottom_left = fx::mean_color(out, w / 8, h * 9 / 16, w / 4, h * 3 / 8);
    EXPECT_GT(top_right[0], 200);
    EXPECT_LT(top_right[2], 60);
    EXPECT_GT(bottom_left[2], 200);
    fs::remove(out);
  }
}

TEST_F(ImagePipeline, ANotSmallerResultIsRetriedAtALowerQuality) {
  const fs::path source = already_compressed_jpeg(60);
  const auto original = fs::file_size(source);
  ASSERT_GE(compressed(source, 75, "jpg").size(), original)
      << "fixture: the first result must not be smaller";
  const Bytes retry = compressed(source, 45, "jpg");
  ASSERT_LT(retry.size(), original) << "fixture: the retry at quality 45 must be smaller";

  auto r = compress(source, "jpg");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(fx::read_bytes((*r)["filePath"].get<std::string>()), retry);
  EXPECT_EQ((*r)["compressedSize"], retry.size());
  EXPECT_EQ(assets(), std::set<std::string>{(*r)["fileName"].get<std::string>()});
}

TEST_F(ImagePipeline, WhenNothingIsSmallerTheResultIsACopyOfTheSource) {
  struct Case {
    int source_quality;
    int quality;
    int retry;  // the retry quality a faulty pipeline would try
  };
  // At quality 75 both the first result and the retry at 45 are larger. At quality 50 no retry
  // is made, although one at 30 would be smaller.
  const Case cases[] = {{20, 75, 45}, {40, 50, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE("quality " + std::to_string(c.quality));
    const fs::path source = already_compressed_jpeg(c.source_quality);
    const auto original = fs::file_size(source);
    ASSERT_GE(compressed(source, static_cast<std::uint8_t>(c.quality), "jpg").size(), original);
    const auto retry = compressed(source, static_cast<std::uint8_t>(c.retry), "jpg").size();
    if (c.quality > 50) {
      ASSERT_GE(retry, original);
    } else {
      ASSERT_LT(retry, original);
    }

    auto r = compress(source, "jpeg", {{"quality", c.quality}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(fx::read_bytes((*r)["filePath"].get<std::string>()), fx::read_bytes(source));
    EXPECT_EQ((*r)["compressedSize"], original);
    EXPECT_EQ((*r)["originalSize"], original);
    EXPECT_EQ(assets(), std::set<std::string>{(*r)["fileName"].get<std::string>()});
    fs::remove((*r)["filePath"].get<std::string>());
  }
}

TEST_F(ImagePipeline, AResizedResultThatIsNotSmallerFallsBackToTheSourceItself) {
  const fs::path source = already_compressed_jpeg(20);  // 256 x 192
  ASSERT_GE(compressed(source, 45, "jpg").size(), fs::file_size(source));
  auto r = compress(source, "jpeg", {{"dimensions", {512, 384}}});
  ASSERT_TRUE(r) << r.error();
  const std::string out = (*r)["filePath"];
  EXPECT_EQ(fx::read_bytes(out), fx::read_bytes(source));
  EXPECT_EQ(fx::inspect(out).width, 256);
  EXPECT_EQ(assets(), std::set<std::string>{(*r)["fileName"].get<std::string>()});
}

TEST_F(ImagePipeline, AConversionThatIsNotSmallerTriesTheSourceCompressedInItsOwnFormat) {
  fx::write_photo(in("photo.webp"), {.width = 128, .height = 96, .quality = 90});
  const auto original = fs::file_size(in("photo.webp"));
  const Bytes first = converted(in("photo.webp"), 75, "png");
  ASSERT_GE(first.size(), original) << "fixture: the conversion must not be smaller";
  const fs::path own = scratch_dir() / "own.webp";
  fx::write_bytes(own, compressed(in("photo.webp"), 75, "webp"));
  const Bytes alternative = converted(own, 75, "png");
  ASSERT_LT(alternative.size(), first.size())
      << "fixture: the alternative must be smaller than the first";

  auto r = compress(in("photo.webp"), "png");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(fx::read_bytes((*r)["filePath"].get<std::string>()), alternative);
  EXPECT_EQ((*r)["compressedSize"], alternative.size());
  // Larger than the source: a conversion never falls back to a copy of the source.
  EXPECT_GT((*r)["compressedSize"].get<std::uint64_t>(), original);
  EXPECT_EQ(assets(), std::set<std::string>{(*r)["fileName"].get<std::string>()});
}

TEST_F(ImagePipeline, AConversionKeepsItsFirstResultWhenTheAlternativeIsNoBetter) {
  fx::write_alpha_square(in("logo.png"), 64, 16, 48);
  struct Case {
    const char* name;
    fs::path source;
    const char* target;
    int quality;
  };
  const Case cases[] = {
      // Lossless PNG: the recompressed JPEG's own losses can only add bytes to it.
      {"alternative not smaller", already_compressed_jpeg(20), "png", 100},
      // Quality 0 passes the conversion (it runs no record checks) but fails the own-format
      // compression of the fallback.
      {"own-format compression fails", in("logo.png"), "jpeg", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto q = static_cast<std::uint8_t>(c.quality);
    const Bytes first = converted(c.source, q, c.target);
    ASSERT_GE(first.size(), fs::file_size(c.source));
    if (c.quality != 0) {
      const fs::path own = scratch_dir() / "own.jpg";
      fx::write_bytes(own, compressed(c.source, q, "jpg"));
      ASSERT_GE(converted(own, q, c.target).size(), first.size());
    }
    auto r = compress(c.source, c.target, {{"quality", c.quality}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(fx::read_bytes((*r)["filePath"].get<std::string>()), first);
    EXPECT_EQ((*r)["compressedSize"], first.size());
    EXPECT_EQ(assets(), std::set<std::string>{(*r)["fileName"].get<std::string>()});
    fs::remove((*r)["filePath"].get<std::string>());
  }
}

TEST_F(ImagePipeline, MissingOrUnusableSourcesFailWithAMessage) {
  fs::create_symlink(in("gone.png"), in("dangling.png"));
  fs::create_directories(in("album"));
  fx::write_bytes(in("empty.png"), {});
  fx::write_bytes(in("notes.png"), {'h', 'e', 'l', 'l', 'o', '\n'});
  const std::pair<std::string, std::string> cases[] = {
      {"missing.png", "Source image does not exist."},
      {"dangling.png", "Source image does not exist."},
      // A folder passes the existence and size steps and fails in the optimiser.
      {"album", "Compression failed: Unknown file type or file not found [10000]"},
      {"notes.png", "Compression failed: Unknown file type or file not found [10000]"},
  };
  for (const auto& [name, message] : cases) {
    EXPECT_EQ(error_of(compress(in(name), "jpeg")), message) << name;
  }
  const auto empty = error_of(compress(in("empty.png"), "png"));
  EXPECT_TRUE(empty.starts_with("Compression failed: ")) << empty;
  const auto empty_resized = error_of(compress(in("empty.png"), "png", {{"dimensions", {5, 5}}}));
  EXPECT_TRUE(empty_resized.starts_with("Failed to open image: ")) << empty_resized;
}

TEST_F(ImagePipeline, DamagedSourcesFailAndStayAsTheyWere) {
  for (const char* name : {"photo.jpg", "photo.png", "photo.webp", "photo.gif", "photo.tif"}) {
    SCOPED_TRACE(name);
    fx::write_photo(in(name), {.width = 256, .height = 192});
    fx::truncate_to(in(name), fs::file_size(in(name)) / 2);
    const Bytes damaged = fx::read_bytes(in(name));
    const std::string ext = fs::path(name).extension().string().substr(1);
    const auto resized = error_of(compress(in(name), "png", {{"dimensions", {20, 20}}}));
    EXPECT_TRUE(resized.starts_with("Failed to open image: ")) << resized;
    const auto direct = error_of(compress(in(name), ext));
    EXPECT_TRUE(direct.starts_with("Compression failed: ")) << direct;
    EXPECT_EQ(fx::read_bytes(in(name)), damaged);
    EXPECT_TRUE(assets().empty());
  }
}

TEST_F(ImagePipeline, PicturesBeyondThePixelLimitAreRefusedBeforeTheirPixelsAreAllocated) {
  const std::string refused =
      "Compression failed: Image is too large: more than 268435456 pixels [10413]";
  fs::copy_file(fx::kept("huge_header.png"), in("huge.png"));
  fx::write_photo(in("photo.png"));
  // The source's header, before the resize decodes it; the asked size, before anything; and the
  // optimiser's own check when there is no resize.
  EXPECT_EQ(error_of(compress(in("huge.png"), "png", {{"dimensions", {10, 10}}})), refused);
  EXPECT_EQ(error_of(compress(in("photo.png"), "png", {{"dimensions", {20000, 20000}}})), refused);
  EXPECT_EQ(error_of(compress(in("huge.png"), "png")), refused);
  EXPECT_TRUE(assets().empty());
}

TEST_F(ImagePipeline, TheAssetsFolderIsCreatedOrItsFailureReported) {
  fx::write_photo(in("photo.png"));
  ASSERT_FALSE(fs::exists(t.assets_dir()));
  ASSERT_TRUE(compress(in("photo.png"), "png"));
  EXPECT_TRUE(fs::is_directory(t.assets_dir()));

  fs::remove_all(t.app_data_dir());
  fx::write_bytes(t.app_data_dir(), {'x'});
  EXPECT_EQ(error_of(compress(in("photo.png"), "png")), "Not a directory");

  const std::string home = std::getenv("HOME");
  const std::string data = std::getenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  ::unsetenv("XDG_DATA_HOME");
  const auto unknown = error_of(compress(in("photo.png"), "png"));
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  EXPECT_EQ(unknown, "unknown path");
}

TEST_F(ImagePipeline, ConcurrentRequestsWriteSeparateFiles) {
  fx::write_photo(in("photo.jpg"), {.width = 256, .height = 192, .quality = 95});
  std::vector<std::future<framework::Result<Json>>> running;
  for (int i = 0; i < 4; ++i) {
    running.push_back(
        t.invoke_async("compress_image", {{"imagePath", in("photo.jpg").string()},
                                          {"convertToExtension", i % 2 ? "webp" : "jpeg"},
                                          {"dimensions", {64 + i, 48}}}));
  }
  std::set<std::string> names;
  for (auto& f : running) {
    auto r = f.get();
    ASSERT_TRUE(r) << r.error();
    names.insert((*r)["fileName"].get<std::string>());
    EXPECT_EQ(fx::inspect((*r)["filePath"].get<std::string>()).height, 48);
  }
  EXPECT_EQ(names.size(), 4u);
  EXPECT_EQ(assets(), names);
}

const std::string kRefusedAsTooLarge =
    "Compression failed: Image is too large: more than 268435456 pixels [10413]";

// The pixel limit counts a whole animation, every frame at the canvas size. Every frame here is
// one pixel: the files are tiny, the canvases they ask for are not.
TEST_F(ImagePipeline, AnimationsCountEveryFrameAtTheCanvasSizeAgainstThePixelLimit) {
  // 2 x 16383 x 16383, and 65 x 2048 x 2048 = 272 629 760 pixels.
  fx::write_bytes(in("screen.gif"), bombs::animated_gif(16383, 16383, 2));
  fx::write_bytes(in("screen.webp"), bombs::animated_webp(16383, 16383, 2));
  fx::write_bytes(in("long.gif"), bombs::animated_gif(2048, 2048, 65));
  fx::write_bytes(in("long.webp"), bombs::animated_webp(2048, 2048, 65));
  for (const char* source : {"screen.gif", "screen.webp", "long.gif", "long.webp"}) {
    for (const char* target : {"gif", "webp"}) {
      SCOPED_TRACE(std::string(source) + " -> " + target);
      EXPECT_EQ(error_of(compress(in(source), target)), kRefusedAsTooLarge);
      EXPECT_TRUE(assets().empty());
    }
  }
  // 64 x 2048 x 2048 is the limit itself, which is allowed. Every path checks it alike; GIF to GIF
  // shows it here, as the WebP encoder takes seconds over 64 such canvases.
  fx::write_bytes(in("at-limit.gif"), bombs::animated_gif(2048, 2048, 64));
  {
    auto r = compress(in("at-limit.gif"), "gif");
    ASSERT_TRUE(r) << r.error();
    const auto out = fx::inspect((*r)["filePath"].get<std::string>());
    EXPECT_EQ(out.width, 2048);
    EXPECT_EQ(out.pages, 64);
    fs::remove((*r)["filePath"].get<std::string>());
  }
  // Into a still format only the first frame is decoded, and one frame is within the limit.
  for (const char* source : {"long.gif", "long.webp"}) {
    SCOPED_TRACE(source);
    auto r = compress(in(source), "png");
    ASSERT_TRUE(r) << r.error();
    const auto out = fx::inspect((*r)["filePath"].get<std::string>());
    EXPECT_EQ(out.width, 2048);
    EXPECT_EQ(out.pages, 1);
    fs::remove((*r)["filePath"].get<std::string>());
  }
}

// The process's peak resident memory, from a reset point on.
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }
std::uint64_t status_bytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field)) return std::stoull(line.substr(field.size())) * 1024;
  return 0;
}
std::uint64_t peak_memory_bytes() { return status_bytes("VmHWM:"); }
// How far the peak rose over what was resident at the reset (memory an earlier case freed given
// back first, so that each case's own shows).
struct PeakGrowth {
  std::uint64_t resident = 0;
  PeakGrowth() {
    ::malloc_trim(0);
    reset_peak_memory();
    resident = status_bytes("VmRSS:");
  }
  std::uint64_t bytes() const { return peak_memory_bytes() - resident; }
};

// Huge sparse files (holes cost no disk): memory follows the picture, not the file, whether the
// decoder stops at the picture's end or reads on through everything after a bare header.
TEST_F(ImagePipeline, AHugeFileIsNotReadWhole) {
  const std::uint64_t huge = 8ull << 30, junk = 2ull << 30;
  fx::write_photo(in("huge.jpg"), {.width = 256, .height = 192, .quality = 95});
  fs::resize_file(in("huge.jpg"), huge);
  fx::write_bytes(in("junk.jpg"), {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F',
                                   0,    1,    1,    0,    0, 1,  0,   1,   0,   0});
  fs::resize_file(in("junk.jpg"), junk);
  for (const Json& extra : {Json::object(), Json{{"dimensions", {64, 48}}}}) {
    SCOPED_TRACE(extra.dump());
    reset_peak_memory();
    auto r = compress(in("huge.jpg"), "jpeg", extra);
    EXPECT_LT(peak_memory_bytes(), 512u << 20);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["originalSize"], huge);
    EXPECT_EQ(fx::inspect((*r)["filePath"].get<std::string>()).loader, "jpegload");
    fs::remove((*r)["filePath"].get<std::string>());

    reset_peak_memory();
    const std::string error = error_of(compress(in("junk.jpg"), "jpeg", extra));
    EXPECT_LT(peak_memory_bytes(), 512u << 20);
    EXPECT_EQ(error,
              extra.empty()
                  ? "Compression failed: Failed to decode JPEG: Premature end of JPEG file [10102]"
                  : "Failed to open image: VipsJpeg: Premature end of input file")
        << error;
  }
  EXPECT_EQ(fs::file_size(in("huge.jpg")), huge);
  EXPECT_TRUE(assets().empty());
}

// A child process that truncates `path` to `size` as soon as this process has it mapped (it
// shows in /proc/<pid>/maps). Forked from a process with threads, so it sticks to system calls
// until it ends.
pid_t truncate_once_mapped(const fs::path& path, off_t size) {
  const std::string maps = "/proc/" + std::to_string(::getpid()) + "/maps";
  const std::string name = fs::canonical(path).string();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  static char text[1 << 20];
  timespec start{}, now{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  do {
    const int fd = ::open(maps.c_str(), O_RDONLY);
    std::size_t used = 0;
    for (ssize_t n;
         fd >= 0 && used < sizeof text && (n = ::read(fd, text + used, sizeof text - used)) > 0;)
      used += static_cast<std::size_t>(n);
    if (fd >= 0) ::close(fd);
    if (::memmem(text, used, name.data(), name.size())) ::_exit(::truncate(name.c_str(), size));
    ::clock_gettime(CLOCK_MONOTONIC, &now);
  } while (now.tv_sec - start.tv_sec < 30);
  ::_exit(2);
}

// Sources past 64 MiB are mapped: one that another program truncates while it is read (a bare
// header, then a gigabyte of holes the decoder would read on through for seconds) fails the job
// with the error that says so, and the process lives. Each run is a child process, which a
// fault would end.
TEST_F(ImagePipeline, ASourceTruncatedWhileItIsReadFailsTheJobAndTheProcessLives) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string changed =
      "Compression failed: Failed to read input file: the file changed while it was read [10101]";
  for (const Json& extra : {Json::object(), Json{{"dimensions", {64, 48}}}}) {
    SCOPED_TRACE(extra.dump());
    EXPECT_EXIT(
        {
          fx::write_bytes(in("junk.jpg"), {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F',
                                           0,    1,    1,    0,    0, 1,  0,   1,   0,   0});
          fs::resize_file(in("junk.jpg"), 1u << 30);
          const pid_t cutter = truncate_once_mapped(in("junk.jpg"), 1 << 20);
          const std::string error = error_of(compress(in("junk.jpg"), "jpeg", extra));
          int status = 0;
          ::waitpid(cutter, &status, 0);
          std::fprintf(stderr, "%s\n", error.c_str());
          std::_Exit(error == changed && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// libvips sets no limit on a JPEG's scans: the resize path applies the JPEG decoder's own (500)
// before libvips reads the file, and refuses with the same text as the path without a resize.
TEST_F(ImagePipeline, TheScanLimitHoldsWithOrWithoutAResize) {
  fx::write_bytes(in("at-limit.jpg"), bombs::progressive_jpeg(64, 48, 500));
  fx::write_bytes(in("past-limit.jpg"), bombs::progressive_jpeg(64, 48, 501));
  ASSERT_EQ(bombs::jpeg_scans(fx::read_bytes(in("at-limit.jpg"))), 500);
  ASSERT_EQ(bombs::jpeg_scans(fx::read_bytes(in("past-limit.jpg"))), 501);
  const std::string refused =
      "Compression failed: Failed to decode JPEG: too many progressive scans [10102]";
  for (const Json& extra : {Json::object(), Json{{"dimensions", {32, 24}}}}) {
    SCOPED_TRACE(extra.dump());
    EXPECT_EQ(error_of(compress(in("past-limit.jpg"), "jpeg", extra)), refused);
    EXPECT_TRUE(assets().empty());
    auto r = compress(in("at-limit.jpg"), "png", extra);
    ASSERT_TRUE(r) << r.error();
    fs::remove((*r)["filePath"].get<std::string>());
  }
}

// `jpeg` with the frame header's size changed to width x height: the header of a picture far
// larger than its data, which the decoder refuses as cut short once the header checks pass.
Bytes with_frame_size(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8), jpeg[i + 6] = height & 0xFF;
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8), jpeg[i + 8] = width & 0xFF;
      return jpeg;
    }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

std::string too_large_at(std::uint64_t pixels) {
  return "Compression failed: Image is too large: more than " + std::to_string(pixels) +
         " pixels [10413]";
}

// Crafted files of a few bytes to a few hundred kilobytes that would each take gigabytes, or
// minutes, on the path they take: every one is refused from its header or blocks, at once and in
// little memory, with the limit's text (at the number of pixels the path takes).
TEST_F(ImagePipeline, CraftedPicturesAreRefusedFromTheirHeadersInLittleMemory) {
  fx::write_photo(in("photo.jpg"), {.width = 64, .height = 48});
  const Bytes photo = fx::read_bytes(in("photo.jpg"));
  const Json resize = {{"dimensions", {32, 24}}};
  struct Case {
    const char* name;
    Bytes bytes;
    const char* target;
    Json extra;
    std::string error;
  };
  const Case cases[] = {
      // A TIFF page's samples are held whole, on every path (the resize path decodes TIFF with
      // libvips): 16 samples of 64 bits on 16384 x 16384 take 32 GiB, 16-bit RGBA 2 GiB.
      {"fat.tif", bombs::tiff_header(16384, 16384, 16, 64, 1), "tiff", {}, too_large_at(8388608)},
      {"fat.tif", bombs::tiff_header(16384, 16384, 16, 64, 1), "png", {}, too_large_at(8388608)},
      {"rgba16.tif", bombs::tiff_header(16384, 16384, 4, 16, 1), "png", resize,
       too_large_at(134217728)},
      // Every page of a TIFF is recompressed: together they count against the limit.
      {"pages.tif", bombs::tiff_header(12000, 12000, 1, 8, 2), "tiff", {}, kRefusedAsTooLarge},
      // GIF frames reach past a one-pixel screen: each counts at its own size (six of 8192 x 8192,
      // two of 16384 x 16384).
      {"six.gif", bombs::gif_frames_past_screen(1, 1, 8192, 6), "gif", {}, kRefusedAsTooLarge},
      {"six.gif", bombs::gif_frames_past_screen(1, 1, 8192, 6), "webp", {}, kRefusedAsTooLarge},
      {"two.gif", bombs::gif_frames_past_screen(1, 1, 16384, 2), "gif", {}, kRefusedAsTooLarge},
      // Within the pixel limit, past the memory budget: a 16383 x 16383 RGBA PNG into WebP, and a
      // one-frame animation on such a canvas (WebP, and a one-pixel GIF frame) into WebP.
      {"rgba.png", bombs::png_header(16383, 16383, 6, 8), "webp", {}, too_large_at(107374182)},
      {"canvas.webp", bombs::animated_webp(16383, 16383, 1), "webp", {}, too_large_at(153391689)},
      {"screen.gif", bombs::animated_gif(16383, 16383, 1), "webp", {}, too_large_at(153391689)},
      // libvips keeps every APPn segment of a JPEG: 260 XMP segments of 64 KB, 17 MB.
      {"xmp.jpg", bombs::with_xmp_segments(photo, 260, 65000), "png", resize,
       "Compression failed: Failed to decode JPEG: too much metadata [10102]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " -> " + c.target + " " + c.extra.dump());
    fx::write_bytes(in(c.name), c.bytes);
    const PeakGrowth peak;
    EXPECT_EQ(error_of(compress(in(c.name), c.target, c.extra)), c.error);
    EXPECT_LT(peak.bytes(), 32u << 20);
    EXPECT_TRUE(assets().empty());
  }
}

// What the budget keeps: a picture as large as cameras and panorama tools make (here the header
// of a 100-megapixel photo, 10000 x 10000) passes every path's budget, so the decoder gets to
// read it and finds its data cut short.
TEST_F(ImagePipeline, ALargePhotoPassesEveryPathsMemoryBudget) {
  fx::write_photo(in("photo.jpg"), {.width = 64, .height = 48});
  fx::write_bytes(in("large.jpg"), with_frame_size(fx::read_bytes(in("photo.jpg")), 10000, 10000));
  for (const char* target : {"jpeg", "png", "webp", "gif", "tiff"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(error_of(compress(in("large.jpg"), target)),
              "Compression failed: Failed to decode JPEG: the file is too short for its "
              "dimensions [10102]");
  }
}

// Only the first EXIF and XMP blocks and the ICC profile are taken from a JPEG; the other
// segments are skipped as they stream by. Mapped (past 64 MiB) and passed by a window at a time,
// 1300 XMP segments of 64 KB cost no memory.
TEST_F(ImagePipeline, AJpegsMetadataSegmentsAreNotHeldWhole) {
  fx::write_photo(in("photo.jpg"), {.width = 64, .height = 48});
  fx::write_bytes(in("xmp.jpg"),
                  bombs::with_xmp_segments(fx::read_bytes(in("photo.jpg")), 1300, 65000));
  ASSERT_GT(fs::file_size(in("xmp.jpg")), 80u << 20);
  for (const char* target : {"jpeg", "png"}) {
    SCOPED_TRACE(target);
    const PeakGrowth peak;
    auto r = compress(in("xmp.jpg"), target);
    EXPECT_LT(peak.bytes(), 32u << 20);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(fx::inspect((*r)["filePath"].get<std::string>()).width, 64);
    fs::remove((*r)["filePath"].get<std::string>());
  }
}

// libvips keeps one error buffer for the whole process: a warning that a job which succeeded
// left there must not show up in a later job's error text.
TEST_F(ImagePipeline, AnEarlierJobsLibvipsWarningStaysOutOfALaterJobsError) {
  // Two stray bytes before the scan header: libjpeg warns, and the resize still succeeds.
  fx::write_photo(in("stray.jpg"), {.width = 64, .height = 48});
  Bytes stray = fx::read_bytes(in("stray.jpg"));
  for (std::size_t i = 2; i + 1 < stray.size(); ++i)
    if (stray[i] == 0xFF && stray[i + 1] == 0xDA) {
      stray.insert(stray.begin() + static_cast<std::ptrdiff_t>(i), {0x12, 0x34});
      break;
    }
  fx::write_bytes(in("stray.jpg"), stray);
  fx::write_photo(in("cut.png"), {.width = 64, .height = 48});
  fx::truncate_to(in("cut.png"), fs::file_size(in("cut.png")) / 2);
  const Json resize = {{"dimensions", {32, 24}}};

  const std::string alone = error_of(compress(in("cut.png"), "png", resize));
  ASSERT_TRUE(alone.starts_with("Failed to open image: ")) << alone;
  ASSERT_TRUE(compress(in("stray.jpg"), "png", resize));
  EXPECT_EQ(error_of(compress(in("cut.png"), "png", resize)), alone);
}

TEST(ImageParameters, RetryQualityIsThreeFifthsRoundedDown) {
  for (int q = 51; q <= 255; ++q) {
    EXPECT_EQ(lib::commands::retry_quality(static_cast<std::uint8_t>(q)),
              static_cast<std::uint32_t>(3 * q / 5))
        << q;
  }
}

}  // namespace
