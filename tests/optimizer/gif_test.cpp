// GIF: the LZW coder, recompression of animations (timing, disposal, transparency, loop count),
// quality against size, conversion of animations, and memory with many frames.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webp/demux.h>

#include <cstring>
#include <random>

#include "optimizer/animation.h"
#include "optimizer/gif_codec.h"
#include "optimizer/gif_lzw.h"
#include "optimizer/gif_reader.h"
#include "optimizer/gif_writer.h"
#include "optimizer/optimizer.h"
#include "optimizer_support.h"

namespace optimizer {
namespace {

using namespace optimizer::testing;

OptimizerParams gif_quality(uint32_t q) {
  OptimizerParams p;
  p.gif_quality = q;
  p.webp_quality = q;
  return p;
}

struct FrameRecord {
  int delay_cs, disposal, transparent;
  bool operator==(const FrameRecord&) const = default;
};
struct GifRecords {
  std::vector<FrameRecord> frames;
  int loop = -2;
};
GifRecords records_of(const Bytes& data) {
  GifRecords r;
  auto reader = GifReader::open(data);
  if (!reader) return r;
  GifFrame f;
  while (true) {
    auto more = (*reader)->next(f);
    if (!more || !*more) break;
    r.frames.push_back({static_cast<int>(f.delay_cs), f.disposal, f.transparent >= 0});
  }
  r.loop = (*reader)->loop_count();
  return r;
}

// Every composited frame of an animation, with its duration.
struct Collected final : FrameSink {
  AnimationInfo info;
  std::vector<Raster> frames;
  std::vector<uint32_t> durations;
  Status begin(const AnimationInfo& i) override {
    info = i;
    return {};
  }
  Status frame(std::span<const uint8_t> rgba, uint32_t ms) override {
    Raster r;
    r.width = info.width, r.height = info.height, r.format = PixelFormat::Rgba;
    r.pixels.assign(rgba.begin(), rgba.end());
    frames.push_back(std::move(r));
    durations.push_back(ms);
    return {};
  }
};
Collected gif_frames(const Bytes& data) {
  Collected c;
  EXPECT_TRUE(decode_gif_animation(data, c).ok());
  return c;
}

TEST(OptimizerGifLzw, LosslessCodingRoundTripsThroughGiflibForEveryTableSize) {
  std::mt19937 rng(7);
  // Big enough frames that the code table fills and is cleared several times.
  for (int bits : {1, 2, 3, 4, 7, 8}) {
    SCOPED_TRACE(bits);
    const uint32_t w = 301, h = 157;
    std::vector<PaletteColor> palette;
    for (int i = 0; i < (1 << bits); ++i)
      palette.push_back({uint8_t(i * 37), uint8_t(i * 91), uint8_t(i * 13), 255});
    Bytes indices(w * h);
    for (auto& i : indices) i = static_cast<uint8_t>(rng() % (1u << bits) / (rng() % 3 ? 1 : 2));
    const Bytes expected = indices;
    GifWriter writer;
    ASSERT_TRUE(writer.open(w, h, palette, 0, -1).ok());
    GifFrameOut f;
    f.width = w, f.height = h;
    f.indices = indices;
    f.write_control = false;
    ASSERT_TRUE(writer.add(f).ok());
    auto bytes = writer.finish();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(indices, expected);  // nothing was substituted
    auto reader = GifReader::open(*bytes);
    ASSERT_TRUE(reader.has_value());
    GifFrame got;
    ASSERT_TRUE(*(*reader)->next(got));
    EXPECT_EQ(got.indices, expected);
  }
}

TEST(OptimizerGifLzw, LossySubstitutionsStayWithinTheThresholdAndShrinkTheData) {
  const uint32_t w = 120, h = 90;
  std::vector<PaletteColor> palette;
  for (int i = 0; i < 256; ++i) palette.push_back({uint8_t(i), uint8_t(i), uint8_t(255 - i), 255});
  const Raster ph = photo(w, h);
  Bytes indices(w * h), wanted(w * h * 4);
  for (uint32_t i = 0; i < w * h; ++i) {
    indices[i] = ph.pixels[i * 3];
    std::memcpy(&wanted[i * 4], &palette[indices[i]], 4);
  }
  const Bytes original = indices;
  const uint32_t threshold = 9 * 6 * 6;
  LzwModel exact{palette, -1, wanted, {}, 0};
  LzwModel lossy{palette, -1, wanted, {}, threshold};
  Bytes a = original, b = original;
  const size_t exact_size = lzw_encode(a, 8, exact).size();
  const size_t lossy_size = lzw_encode(b, 8, lossy).size();
  EXPECT_LT(lossy_size, exact_size * 8 / 10);
  size_t changed = 0;
  for (uint32_t i = 0; i < w * h; ++i) {
    const uint8_t* want = &wanted[i * 4];
    const PaletteColor& got = palette[b[i]];
    const uint8_t shown[3] = {got.r, got.g, got.b};
    ASSERT_LE(color_distance(shown, want), threshold) << i;
    changed += b[i] != original[i];
  }
  EXPECT_GT(changed, 0u);
}

TEST(OptimizerGif, LosslessRecompressionKeepsEveryFrameAsShown) {
  const Bytes src = read_bytes(fixture("animated.gif"));
  TempDir dir;
  ASSERT_TRUE(compress(fixture("animated.gif"), dir / "out.gif", gif_quality(100)).ok());
  const Bytes out = read_bytes(dir / "out.gif");
  const GifRecords a = records_of(src), b = records_of(out);
  ASSERT_EQ(a.frames.size(), 4u);
  EXPECT_EQ(b.loop, a.loop);
  ASSERT_EQ(b.frames.size(), a.frames.size());
  for (size_t i = 0; i < a.frames.size(); ++i) {
    EXPECT_EQ(b.frames[i].delay_cs, a.frames[i].delay_cs);
    EXPECT_EQ(b.frames[i].disposal, a.frames[i].disposal);
  }
  const Collected x = gif_frames(src), y = gif_frames(out);
  ASSERT_EQ(x.frames.size(), y.frames.size());
  for (size_t i = 0; i < x.frames.size(); ++i) {
    EXPECT_EQ(x.frames[i].pixels, y.frames[i].pixels) << "frame " << i;
    EXPECT_EQ(x.durations[i], y.durations[i]);
  }
  EXPECT_LE(out.size(), src.size());
}

TEST(OptimizerGif, UnusedColoursLeaveTheTableSoCodesGetShorter) {
  // A 256-entry table of which the frames draw four colours.
  GifSpec spec{96, 64, {}, {}, 0};
  for (int i = 0; i < 256; ++i)
    spec.palette.push_back({uint8_t(i), uint8_t(i * 3), uint8_t(i * 7)});
  for (int f = 0; f < 2; ++f) {
    GifSpec::Frame frame;
    for (uint32_t i = 0; i < 96 * 64; ++i) frame.indices.push_back(uint8_t(40 + (i * 13 + f) % 4));
    spec.frames.push_back(frame);
  }
  TempDir dir;
  const Bytes src = make_gif(spec);
  write_bytes(dir / "in.gif", src);
  ASSERT_TRUE(compress(dir / "in.gif", dir / "out.gif", gif_quality(100)).ok());
  const Bytes out = read_bytes(dir / "out.gif");
  EXPECT_LE(1 << ((out[10] & 7) + 1), 8) << "global table size";
  EXPECT_LT(out.size(), src.size() / 2);
  const Collected a = gif_frames(src), b = gif_frames(out);
  ASSERT_EQ(a.frames.size(), b.frames.size());
  for (size_t i = 0; i < a.frames.size(); ++i) EXPECT_EQ(a.frames[i].pixels, b.frames[i].pixels);
}

TEST(OptimizerGif, LowerQualityGivesASmallerFileThatStillLooksLikeTheSource) {
  TempDir dir;
  const Collected src = gif_frames(read_bytes(fixture("animated.gif")));
  uintmax_t previous = UINTMAX_MAX;
  for (uint32_t q : {100u, 75u, 40u, 10u}) {
    SCOPED_TRACE(q);
    ASSERT_TRUE(compress(fixture("animated.gif"), dir / "out.gif", gif_quality(q)).ok());
    const uintmax_t size = std::filesystem::file_size(dir / "out.gif");
    EXPECT_LT(size, previous);
    previous = size;
    const Collected out = gif_frames(read_bytes(dir / "out.gif"));
    ASSERT_EQ(out.frames.size(), src.frames.size());
    for (size_t i = 0; i < src.frames.size(); ++i)
      EXPECT_LT(mean_abs_diff(out.frames[i], src.frames[i]), q >= 40 ? 6.0 : 16.0);
    // Transparency survives: the third frame's disposal clears the canvas, so the small last
    // frame is all that shows.
    ASSERT_EQ(src.frames[3].row(5)[5 * 4 + 3], 0);
    EXPECT_EQ(out.frames[3].row(5)[5 * 4 + 3], 0);
  }
}

TEST(OptimizerGif, AnAnimationConvertsToWebPAndBackWithItsTiming) {
  TempDir dir;
  ASSERT_TRUE(
      convert(fixture("animated.gif"), dir / "a.webp", gif_quality(90), OptimizerFormat::WebP)
          .ok());
  const Bytes webp = read_bytes(dir / "a.webp");
  WebPData wd{webp.data(), webp.size()};
  WebPAnimDecoderOptions o;
  WebPAnimDecoderOptionsInit(&o);
  WebPAnimDecoder* dec = WebPAnimDecoderNew(&wd, &o);
  ASSERT_NE(dec, nullptr);
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(dec, &info);
  EXPECT_EQ(info.frame_count, 4u);
  // NETSCAPE 2 means two repeats after the first play: three plays in WebP's count.
  EXPECT_EQ(info.loop_count, 3u);
  WebPAnimDecoderDelete(dec);

  const Collected src = gif_frames(read_bytes(fixture("animated.gif")));
  ASSERT_TRUE(convert(dir / "a.webp", dir / "b.gif", gif_quality(90), OptimizerFormat::Gif).ok());
  const GifRecords back = records_of(read_bytes(dir / "b.gif"));
  EXPECT_EQ(back.loop, 2);
  const Collected out = gif_frames(read_bytes(dir / "b.gif"));
  ASSERT_EQ(out.frames.size(), 4u);
  EXPECT_EQ(out.durations, src.durations);
  for (size_t i = 0; i < 4; ++i) EXPECT_LT(mean_abs_diff(out.frames[i], src.frames[i]), 8.0);
}

TEST(OptimizerGif, AStillPictureConvertsToAStillGif) {
  TempDir dir;
  write_bytes(dir / "in.png", make_png(photo(48, 32)));
  ASSERT_TRUE(convert(dir / "in.png", dir / "out.gif", gif_quality(75), OptimizerFormat::Gif).ok());
  const GifRecords r = records_of(read_bytes(dir / "out.gif"));
  EXPECT_EQ(r.frames.size(), 1u);
  EXPECT_EQ(r.loop, -1);  // no loop extension
}

TEST(OptimizerGif, AFileMissingOnlyItsTrailerIsReadButACutFrameIsNot) {
  TempDir dir;
  Bytes gif = read_bytes(fixture("animated.gif"));
  ASSERT_EQ(gif.back(), 0x3B);
  gif.pop_back();
  write_bytes(dir / "no_trailer.gif", gif);
  EXPECT_TRUE(compress(dir / "no_trailer.gif", dir / "out.gif", gif_quality(75)).ok());
  gif.resize(gif.size() - 40);
  write_bytes(dir / "cut.gif", gif);
  Status s = compress(dir / "cut.gif", dir / "out2.gif", gif_quality(75));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().code, kDecodeFailed);
}

// Writes a GIF of `frames` frames straight to disk, one at a time, so the test itself stays small.
void write_long_gif(const std::filesystem::path& path, uint32_t side, int frames) {
  int err = 0;
  GifFileType* g = EGifOpenFileName(path.c_str(), false, &err);
  std::vector<GifColorType> colors(256);
  for (int i = 0; i < 256; ++i) colors[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
  ColorMapObject* map = GifMakeMapObject(256, colors.data());
  EGifSetGifVersion(g, true);
  EGifPutScreenDesc(g, static_cast<int>(side), static_cast<int>(side), 8, 0, map);
  Bytes row(side);
  for (int f = 0; f < frames; ++f) {
    GraphicsControlBlock gcb{1, false, 4, -1};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    EGifPutImageDesc(g, 0, 0, static_cast<int>(side), static_cast<int>(side), false, nullptr);
    for (uint32_t y = 0; y < side; ++y) {
      for (uint32_t x = 0; x < side; ++x) row[x] = uint8_t((x / 16 + y / 16 + f) % 7);
      EGifPutLine(g, row.data(), static_cast<int>(side));
    }
  }
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
}

// Memory must not grow with the frame count: run in a child and read its peak.
long peak_kib_of_child(const std::function<bool()>& work) {
  pid_t pid = fork();
  if (pid == 0) _exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

// The frames that the pixel limit counts come from walking the blocks; they must agree with what
// giflib reads, through extensions, local colour tables and interlaced frames.
TEST(OptimizerGif, FramesAreCountedFromTheBlocksAsGiflibReadsThem) {
  TempDir dir;
  write_long_gif(dir / "long.gif", 16, 40);
  GifSpec spec{8, 8, {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}}, {}, 0};
  for (int f = 0; f < 3; ++f) spec.frames.push_back({Bytes(64, uint8_t(f)), 5, 2, f == 1 ? 0 : -1});
  const std::pair<const char*, Bytes> cases[] = {
      {"fixture", read_bytes(fixture("animated.gif"))},
      {"long", read_bytes(dir / "long.gif")},
      {"three", make_gif(spec)},
  };
  for (const auto& [name, gif] : cases) {
    SCOPED_TRACE(name);
    // A canvas between the frames' sizes, so that both the canvas and a frame's own size count.
    const uint64_t canvas = 50;
    uint64_t frames = 0, largest = 0, composited = 0;
    auto reader = GifReader::open(gif);
    ASSERT_TRUE(reader);
    for (GifFrame f;;) {
      auto more = (*reader)->next(f);
      ASSERT_TRUE(more);
      if (!*more) break;
      ++frames;
      largest = std::max<uint64_t>(largest, uint64_t{f.width} * f.height);
      composited += std::max<uint64_t>(canvas, uint64_t{f.width} * f.height);
    }
    ASSERT_GT(frames, 0u);
    const Bytes no_trailer(gif.begin(), gif.end() - 1);
    for (const Bytes* file : {&gif, &no_trailer}) {
      const GifFrameSizes sizes = gif_frame_sizes(*file, canvas);
      EXPECT_EQ(sizes.frames, frames);
      EXPECT_EQ(sizes.largest, largest);
      EXPECT_EQ(sizes.composited, composited);
    }
  }
  EXPECT_EQ(gif_frame_sizes(Bytes{'G', 'I', 'F'}, 1).frames, 0u);
}

// Bytes the allocator has handed out and not yet had back (mapped chunks included).
size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// libimagequant takes frames of more than 4 megapixels in a low-memory mode, in which it loses
// its row buffers (2 x width x 16 bytes per thread, for every frame): nothing of a written frame
// may stay behind.
TEST(OptimizerGif, LargeFramesLeaveNoMemoryBehind) {
  const uint32_t w = 2049, h = 2048;
  // Few colours, in blocks: quick to quantise, and the size alone decides the mode.
  Bytes frame(size_t{w} * h * 4, 255);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &frame[(size_t{y} * w + x) * 4];
      p[0] = uint8_t((x / 64) * 8), p[1] = uint8_t((y / 64) * 8),
      p[2] = uint8_t((x + y) / 512 * 60);
    }
  auto write = [&] {
    GifAnimationWriter writer(75);
    AnimationInfo info;
    info.width = w, info.height = h;
    ASSERT_TRUE(writer.begin(info).ok());
    ASSERT_TRUE(writer.frame(frame, 100).ok());
    ASSERT_TRUE(writer.finish().has_value());
  };
  write();  // what is allocated once for good is allocated here
  const size_t before = heap_in_use();
  write();
  write();
  EXPECT_LT(heap_in_use(), before + 32 * 1024);
}

TEST(OptimizerGif, ThousandsOfFramesAreHandledInBoundedMemory) {
  TempDir dir;
  // 1500 frames of 320 x 320: 150 MB of indices, 600 MB as RGBA frames, if ever all held.
  write_long_gif(dir / "long.gif", 320, 1500);
  const long compress_kib = peak_kib_of_child(
      [&] { return compress(dir / "long.gif", dir / "out.gif", gif_quality(75)).ok(); });
  const long convert_kib = peak_kib_of_child([&] {
    return convert(dir / "long.gif", dir / "out.png", gif_quality(75), OptimizerFormat::Png).ok();
  });
  ASSERT_GT(compress_kib, 0);
  ASSERT_GT(convert_kib, 0);
  EXPECT_LT(compress_kib, 100 * 1024);
  EXPECT_LT(convert_kib, 100 * 1024);
  EXPECT_EQ(records_of(read_bytes(dir / "out.gif")).frames.size(), 1500u);
}

}  // namespace
}  // namespace optimizer
