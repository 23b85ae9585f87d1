// The optimiser's operations as callers see them: the record checks, type detection, conversion
// between the five formats (alpha kept or flattened), the handling of missing, unknown, damaged
// and oversized input, and what becomes of the output.
#include "optimizer/optimizer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "optimizer/deflate.h"
#include "optimizer/format.h"
#include "optimizer/metadata.h"
#include "optimizer_support.h"

namespace optimizer {
namespace {

using namespace optimizer::testing;

struct RecordCase {
  const char* name;
  std::function<void(OptimizerParams&)> change;
  const char* message;
  int code;
};

// Each case starts from default OptimizerParams, so only its own change is out of range, and
// compresses a valid 8×8 PNG. The multi-fault rows show the checks run JPEG quality, PNG quality,
// PNG level, GIF quality, then WebP quality. For example, setting every quality to 0 passes JPEG,
// PNG and WebP, whose ranges include 0, and fails first at GIF, whose range starts at 1.
TEST(OptimizerRecordChecks, EachOutOfRangeFieldFailsWithItsMessageAndCode) {
  TempDir dir;
  write_bytes(dir / "in.png", make_png(quadrants(8, 8)));
  const RecordCase cases[] = {
      {"jpeg 101", [](auto& p) { p.jpeg_quality = 101; }, "Invalid JPEG quality value", 10001},
      {"png 101", [](auto& p) { p.png_quality = 101; }, "Invalid PNG quality value", 10002},
      {"level 7", [](auto& p) { p.png_optimization_level = 7; }, "Invalid PNG optimization level",
       10006},
      {"gif 0", [](auto& p) { p.gif_quality = 0; }, "Invalid GIF quality value", 10003},
      {"gif 101", [](auto& p) { p.gif_quality = 101; }, "Invalid GIF quality value", 10003},
      {"webp 101", [](auto& p) { p.webp_quality = 101; }, "Invalid WebP quality value", 10004},
      // The order of the checks decides which message a record with several faults gets.
      {"all from quality 0",
       [](auto& p) { p.jpeg_quality = p.png_quality = p.gif_quality = p.webp_quality = 0; },
       "Invalid GIF quality value", 10003},
      {"all from quality 255",
       [](auto& p) { p.jpeg_quality = p.png_quality = p.gif_quality = p.webp_quality = 255; },
       "Invalid JPEG quality value", 10001},
      {"png before level",
       [](auto& p) {
         // 200 breaks the PNG quality and 9 breaks the level, so this row shows PNG quality is
         // checked before the level.
         p.png_quality = 200;
         p.png_optimization_level = 9;
       },
       "Invalid PNG quality value", 10002},
      {"level before gif",
       [](auto& p) {
         // 9 breaks the level and 0 breaks GIF, so this row shows the level is checked before GIF.
         p.png_optimization_level = 9;
         p.gif_quality = 0;
       },
       "Invalid PNG optimization level", 10006},
      {"gif before webp",
       [](auto& p) {
         // Both fields fail, and the expected GIF message shows GIF is checked before WebP.
         p.gif_quality = 0;
         p.webp_quality = 300;
       },
       "Invalid GIF quality value", 10003},
  };
  // SCOPED_TRACE tags any failure with the case name, because the loop runs every row inside a
  // single test.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptimizerParams p;
    c.change(p);
    Status s = compress(dir / "in.png", dir / "out.png", p);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message, c.message);
    EXPECT_EQ(s.error().code, c.code);
    // text() joins the message and the code in brackets, for example "Invalid GIF quality value
    // [10003]".
    EXPECT_EQ(s.error().text(), std::string(c.message) + " [" + std::to_string(c.code) + "]");
    // A rejected record must not create the output file, so the check fails before anything is
    // written.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
  }
}

// Each lambda sets the edge of a range: 0 and 100 for JPEG, PNG and WebP, 1 and 100 for GIF, and 0
// and 6 for the level. With the previous test, this pins each range to exactly these bounds.
TEST(OptimizerRecordChecks, BoundaryValuesAreAccepted) {
  TempDir dir;
  write_bytes(dir / "in.png", make_png(quadrants(8, 8)));
  const std::function<void(OptimizerParams&)> changes[] = {
      [](auto& p) {
        p.jpeg_quality = 100;
        p.png_quality = 100;
        p.webp_quality = 100;
      },
      [](auto& p) {
        p.jpeg_quality = 0;
        p.png_quality = 0;
        p.webp_quality = 0;
      },
      [](auto& p) {
        p.gif_quality = 1;
        p.png_optimization_level = 0;
      },
      [](auto& p) {
        p.gif_quality = 100;
        p.png_optimization_level = 6;
      },
  };
  // The same out.png is written on every pass, and only the returned status is checked.
  for (const auto& change : changes) {
    OptimizerParams p;
    change(p);
    Status s = compress(dir / "in.png", dir / "out.png", p);
    EXPECT_TRUE(s.ok()) << s.error().text();
  }
}

// The input path does not exist, yet the result is the GIF code 10003 rather than 10000. This
// shows the record is checked before the file is opened.
TEST(OptimizerRecordChecks, RunBeforeTheInputIsLookedAt) {
  OptimizerParams p;
  p.gif_quality = 0;
  Status s = compress("/nonexistent/picture.png", "/nonexistent/out.png", p);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().code, 10003);
}

// Qualities of 0 and 255 and a level of 200 would all be refused by compress. Convert still
// succeeds with them, and the output is detected as the requested format.
TEST(OptimizerConvert, RunsNoRecordChecksAndClampsQualities) {
  TempDir dir;
  write_bytes(dir / "in.png", make_png(photo(32, 24)));
  // The output name "out" has no extension, so only the target argument can decide the format
  // written.
  for (uint32_t q : {0u, 255u}) {
    OptimizerParams p;
    p.jpeg_quality = p.png_quality = p.gif_quality = p.webp_quality = q;
    p.png_optimization_level = 200;
    for (auto target : {OptimizerFormat::Jpeg, OptimizerFormat::Gif, OptimizerFormat::WebP}) {
      Status s = convert(dir / "in.png", dir / "out", p, target);
      EXPECT_TRUE(s.ok()) << q << ": " << s.error().text();
      EXPECT_EQ(detected(dir / "out"), static_cast<int>(target));
    }
  }
}

TEST(OptimizerDetect, FindsTheTypeFromLeadingBytes) {
  // Strings holding zero bytes are built with an explicit length, because a plain literal would
  // end at the first NUL.
  struct Case {
    std::string bytes;
    int expected;
  } cases[] = {
      {"\xFF\xD8\xFF\xE0", static_cast<int>(OptimizerFormat::Jpeg)},
      {"\x89PNG\r\n\x1A\n", static_cast<int>(OptimizerFormat::Png)},
      {"GIF87a", static_cast<int>(OptimizerFormat::Gif)},
      {"GIF89a", static_cast<int>(OptimizerFormat::Gif)},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), static_cast<int>(OptimizerFormat::WebP)},
      {std::string("II*\0", 4), static_cast<int>(OptimizerFormat::Tiff)},
      {std::string("MM\0*", 4), static_cast<int>(OptimizerFormat::Tiff)},
      {std::string("II+\0", 4), static_cast<int>(OptimizerFormat::Tiff)},  // BigTIFF
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), -1},
      {std::string("BM\x36\0\0\0", 6), -1},
      {"\xFF\xD8", -1},  // too short to be sure
      {"\x89PNG\r\n", -1},
      {"GIF88a", -1},
      {"", -1},
  };
  // An empty optional maps to -1 to match the table. On failure the raw bytes are printed, so the
  // failing signature can be seen.
  for (const auto& c : cases) {
    auto f = detect_format({reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()});
    EXPECT_EQ(f ? static_cast<int>(*f) : -1, c.expected) << ::testing::PrintToString(c.bytes);
  }
}

// A missing path, a directory, an empty file, text named .png and a BMP all get the same 10000
// error from both compress and convert. The name "notes.png" shows the extension is not trusted.
TEST(OptimizerInput, MissingFolderEmptyOrUnknownInputIsAnUnknownType) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  write_bytes(dir / "empty.jpg", {});
  const std::string text = "just some text\n";
  write_bytes(dir / "notes.png", {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  write_bytes(dir / "image.bmp", Bytes{'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0});
  for (const char* name : {"missing.jpg", "folder", "empty.jpg", "notes.png", "image.bmp"}) {
    SCOPED_TRACE(name);
    Status c = compress(dir / name, dir / "out", OptimizerParams{});
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error().text(), "Unknown file type or file not found [10000]");
    Status v = convert(dir / name, dir / "out", OptimizerParams{}, OptimizerFormat::Png);
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(v.error().text(), "Unknown file type or file not found [10000]");
    // The output name is shared across cases, so this checks that no case ever created it.
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  }
}

// Compress keeps the input's own format. PNG bytes named .jpg and written to a.jpeg come out as
// PNG, and JPEG bytes written to b.webp come out as JPEG.
TEST(OptimizerCompress, WritesTheInputsOwnFormatWhateverTheOutputIsCalled) {
  TempDir dir;
  write_bytes(dir / "png_named.jpg", make_png(photo(32, 24)));
  write_bytes(dir / "jpeg_named.png", make_jpeg(photo(32, 24)));
  ASSERT_TRUE(compress(dir / "png_named.jpg", dir / "a.jpeg", OptimizerParams{}).ok());
  ASSERT_TRUE(compress(dir / "jpeg_named.png", dir / "b.webp", OptimizerParams{}).ok());
  EXPECT_EQ(detected(dir / "a.jpeg"), static_cast<int>(OptimizerFormat::Png));
  EXPECT_EQ(detected(dir / "b.webp"), static_cast<int>(OptimizerFormat::Jpeg));
}

TEST(OptimizerConvert, TheSameFormatIsRefused) {
  TempDir dir;
  const Raster r = photo(16, 12);
  // A 4×4 GIF with a two-colour palette and one frame whose 16 pixels all use index 1.
  GifSpec gif{4, 4, {{0, 0, 0}, {255, 255, 255}}, {{Bytes(16, 1)}}, -1};
  const std::pair<OptimizerFormat, Bytes> inputs[] = {{OptimizerFormat::Jpeg, make_jpeg(r)},
                                                      {OptimizerFormat::Png, make_png(r)},
                                                      {OptimizerFormat::Gif, make_gif(gif)},
                                                      {OptimizerFormat::WebP, make_webp(r)},
                                                      {OptimizerFormat::Tiff, make_tiff(r)}};
  // Each source is written over the same "in" file, and convert is asked for the format it already
  // has.
  for (const auto& [format, bytes] : inputs) {
    SCOPED_TRACE(format_name(format));
    write_bytes(dir / "in", bytes);
    Status s = convert(dir / "in", dir / "out", OptimizerParams{}, format);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().text(), "Cannot convert to the same format [10406]");
    // The refusal happens before any output is created.
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  }
}

// A damaged file must fail with a decode error, leave no output (not even a partial one) and
// leave the source as it was.
TEST(OptimizerDamage, TruncatedAndCorruptFilesFailCleanly) {
  const Raster r = photo(64, 48);
  const Bytes jpeg = make_jpeg(r), png = make_png(r), webp = make_webp(r), tiff = make_tiff(r);
  // The 256-entry palette gives a 768-byte colour table, 3 bytes per colour. Two identical frames
  // let a cut fall inside the second frame.
  GifSpec spec{64, 48, {}, {}, 0};
  for (int i = 0; i < 256; ++i)
    spec.palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
  GifSpec::Frame frame;
  // i * 7 % 251 spreads the indices so the frame data does not collapse to a trivial run.
  for (uint32_t i = 0; i < 64 * 48; ++i) frame.indices.push_back(uint8_t(i * 7 % 251));
  spec.frames = {frame, frame};
  const Bytes gif = make_gif(spec);
  // cut keeps the first n bytes, and n must not exceed the size.
  auto cut = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + n); };
  // flip works on its own copy and inverts all 8 bits of one byte.
  auto flip = [](Bytes b, size_t at) {
    b[at] ^= 0xFF;
    return b;
  };
  // The search starts at 2 to skip SOI and stops at the first SOF0 marker FF C0. From the marker,
  // bytes 2–3 are the length, 4 the precision, 5–6 the height, 7–8 the width, 9 the component
  // count, 10 the first component's id and 11 its sampling. Byte 12 is therefore its quantisation
  // table selector. The bound i + 12 < size keeps the write inside the buffer.
  auto table_slot = [](Bytes b, uint8_t slot) {  // the first component's in the frame header
    for (size_t i = 2; i + 12 < b.size(); ++i)
      if (b[i] == 0xFF && b[i + 1] == 0xC0) {
        b[i + 12] = slot;
        break;
      }
    return b;
  };
  // PNG offsets: 8 signature bytes, then 4 length, 4 type, 13 IHDR data and 4 CRC bytes. So 33
  // ends IHDR and 29 is the first CRC byte. A GIF's first 13 bytes are its 6-byte signature and
  // 7-byte screen descriptor. A TIFF's 8-byte header ends with the first IFD offset at byte 4.
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"jpeg after its markers", cut(jpeg, 200)},
      {"jpeg mid scan", cut(jpeg, jpeg.size() / 2)},
      {"jpeg without EOI", cut(jpeg, jpeg.size() - 2)},
      {"jpeg bad SOF length", flip(jpeg, 0x9F)},
      {"jpeg frame naming quantisation table 211 of 4", table_slot(jpeg, 211)},
      {"png after IHDR", cut(png, 33)},
      {"png mid IDAT", cut(png, png.size() / 2)},
      {"png IHDR CRC", flip(png, 29)},
      {"png IDAT data", flip(png, png.size() / 2)},
      {"gif after screen descriptor", cut(gif, 13)},
      {"gif mid first frame", cut(gif, 13 + 768 + 8 + 10 + 500)},
      {"gif mid second frame", cut(gif, gif.size() - 300)},
      {"webp header only", cut(webp, 30)},
      {"webp mid data", cut(webp, webp.size() / 2)},
      {"tiff header only", cut(tiff, 8)},
      {"tiff first IFD offset", flip(tiff, 4)},
  };
  // For every case, compress must fail with kDecodeFailed, write nothing and leave the input bytes
  // untouched.
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir / "in", c.bytes);
    Status s = compress(dir / "in", dir / "out", OptimizerParams{});
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().code, kDecodeFailed) << s.error().text();
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    EXPECT_EQ(read_bytes(dir / "in"), c.bytes);
    // WebP takes a whole animation, so a GIF damaged after its first frame fails here too.
    const auto target = detected(dir / "in") == static_cast<int>(OptimizerFormat::WebP)
                            ? OptimizerFormat::Png
                            : OptimizerFormat::WebP;
    // The target is WebP unless the damaged file is itself WebP, because converting to the same
    // format would give 10406 instead of a decode error.
    Status v = convert(dir / "in", dir / "out", OptimizerParams{}, target);
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(v.error().code, kDecodeFailed) << v.error().text();
    // The directory must hold exactly one entry, "in". So the failed convert left no output and no
    // stray file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
}

// Headers for pictures above the limit are refused before the decoder allocates anything.
TEST(OptimizerDamage, HeadersClaimingHugePicturesAreRefused) {
  // be32 appends a value as four big-endian bytes, as PNG stores lengths, sizes and CRCs.
  auto be32 = [](Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
  };
  // A PNG of 100000 x 100000 with a valid IHDR CRC and a token IDAT.
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr = {'I', 'H', 'D', 'R'};
  be32(ihdr, 100000);
  be32(ihdr, 100000);
  // Bit depth 8, colour type 2 (RGB), then compression, filter and interlace all 0.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  // The chunk length is 13, the size of the IHDR data that follows its type.
  be32(png, 13);
  png.insert(png.end(), ihdr.begin(), ihdr.end());
  // The CRC covers the chunk type and data but not the length, which is why ihdr starts with its
  // type bytes.
  be32(png, crc32(ihdr));
  // The zlib stream is header 78 9C, then 03 00, a final fixed-Huffman block holding only
  // end-of-block, then Adler-32 00 00 00 01, the checksum of no data. That makes an IDAT data
  // length of 2 + 2 + 4 = 8.
  Bytes idat = {'I', 'D', 'A', 'T', 0x78, 0x9C, 0x03, 0, 0, 0, 0, 1};
  be32(png, 8);
  png.insert(png.end(), idat.begin(), idat.end());
  be32(png, crc32(idat));
  // A JPEG whose frame header claims 65000 x 65000.
  Bytes jpeg = make_jpeg(photo(16, 16));
  for (size_t i = 2; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      // Bytes 5–6 and 7–8 after the SOF0 marker are the height and width. 0xFDE8 = 65000.
      jpeg[i + 5] = 0xFD, jpeg[i + 6] = 0xE8, jpeg[i + 7] = 0xFD, jpeg[i + 8] = 0xE8;
      break;
    }
  // A GIF whose screen is 65535 x 65535.
  GifSpec small{4, 4, {{0, 0, 0}, {255, 255, 255}}, {{Bytes(16, 1)}}, -1};
  Bytes gif = make_gif(small);
  // Bytes 6–9 hold the GIF screen width and height as little-endian 16-bit values, so 0xFFFF makes
  // each 65535.
  gif[6] = gif[7] = gif[8] = gif[9] = 0xFF;
  // A TIFF whose IFD says 100000 x 100000 (little-endian, as make_tiff writes on this host).
  Bytes tiff = make_tiff(photo(4, 4));
  // The first IFD offset is a little-endian 32-bit value at bytes 4–7. The top byte is widened to
  // size_t before its 24-bit shift.
  const size_t ifd = tiff[4] | tiff[5] << 8 | tiff[6] << 16 | size_t{tiff[7]} << 24;
  // An IFD starts with a 2-byte entry count. Each entry is 12 bytes: tag, type, count, then a
  // 4-byte value field.
  const size_t entries = tiff[ifd] | tiff[ifd + 1] << 8;
  for (size_t e = 0; e < entries; ++e) {
    uint8_t* entry = &tiff[ifd + 2 + 12 * e];
    const unsigned tag = entry[0] | entry[1] << 8;
    // Tag 256 is ImageWidth and tag 257 is ImageLength. All other entries stay as they were.
    if (tag != 256 && tag != 257) continue;
    entry[2] = 4, entry[3] = 0;                                         // LONG
    // 0x0186A0 = 100000, stored little-endian. The type was switched to LONG so all four bytes are
    // read.
    entry[8] = 0xA0, entry[9] = 0x86, entry[10] = 0x01, entry[11] = 0;  // 100000
  }
  TempDir dir;
  // All four headers must get the pixel-limit error from compress, and the same code from convert.
  for (auto* bytes : {&png, &jpeg, &gif, &tiff}) {
    write_bytes(dir / "in", *bytes);
    Status s = compress(dir / "in", dir / "out", OptimizerParams{});
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().text(), pixel_limit_error().text());
    Status v = convert(dir / "in", dir / "out", OptimizerParams{}, OptimizerFormat::WebP);
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(v.error().code, kPixelLimitCode);
  }
}

// Within the limit but far too short for the pixels its header claims: refused as truncated
// before a buffer of that size is taken.
TEST(OptimizerDamage, FilesFarTooShortForTheirHeaderAreRefusedEarly) {
  Bytes png = make_png(photo(16, 16));
  // Width and height sit at offsets 16–19 and 20–23, right after the IHDR length and type. 0x2710
  // = 10000, so the header claims 100,000,000 pixels, under the 16384 × 16384 limit tested below.
  png[16] = 0x00, png[17] = 0x00, png[18] = 0x27, png[19] = 0x10;  // width 10000
  png[20] = 0x00, png[21] = 0x00, png[22] = 0x27, png[23] = 0x10;  // height 10000
  // Offsets 12–28 are the IHDR type and data. Recomputing the CRC and writing it big-endian at
  // 29–32 keeps the header valid, so only the size is wrong.
  const Bytes ihdr(png.begin() + 12, png.begin() + 29);
  const uint32_t crc = crc32(ihdr);
  for (int i = 0; i < 4; ++i) png[29 + i] = uint8_t(crc >> (24 - 8 * i));
  Bytes jpeg = make_jpeg(photo(16, 16));
  for (size_t i = 2; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      // 0x2710 in both the height and width fields, so the frame claims 10000 × 10000.
      jpeg[i + 5] = 0x27, jpeg[i + 6] = 0x10, jpeg[i + 7] = 0x27, jpeg[i + 8] = 0x10;
      break;
    }
  TempDir dir;
  for (auto* bytes : {&png, &jpeg}) {
    write_bytes(dir / "in", *bytes);
    Status s = compress(dir / "in", dir / "out", OptimizerParams{});
    ASSERT_FALSE(s.ok());
    // The code is kDecodeFailed, not the pixel-limit code, because these sizes are within the
    // limit.
    EXPECT_EQ(s.error().code, kDecodeFailed) << s.error().text();
  }
}

TEST(OptimizerPixelLimit, AllowsExactlySixteenKSquaredAndNeverOverflows) {
  EXPECT_FALSE(exceeds_pixel_limit(16384, 16384));
  EXPECT_TRUE(exceeds_pixel_limit(16385, 16384));
  // The limit is inclusive: exactly kMaxPixels passes and one more fails.
  EXPECT_FALSE(exceeds_pixel_limit(kMaxPixels, 1));
  EXPECT_TRUE(exceeds_pixel_limit(kMaxPixels + 1, 1));
  EXPECT_TRUE(exceeds_pixel_limit(UINT32_MAX, UINT32_MAX));  // the product overflows 32 bits
  // A zero width means zero pixels, so even the largest height is accepted.
  EXPECT_FALSE(exceeds_pixel_limit(0, UINT32_MAX));
  EXPECT_EQ(pixel_limit_error().code, 10413);
}

// The three-argument form multiplies width, height and frames. For example, 4096 × 4096 × 16 =
// 268,435,456, the same as 16384², and is allowed, while 17 frames exceed it. Zero frames or a
// zero side count as zero pixels.
TEST(OptimizerPixelLimit, AnAnimationCountsEveryFrameAtItsCanvasSize) {
  struct Case {
    uint64_t width, height, frames;
    bool exceeds;
  };
  const Case cases[] = {
      {16384, 16384, 1, false},         {16384, 16384, 2, true},   {4096, 4096, 16, false},
      {4096, 4096, 17, true},           {1, 1, kMaxPixels, false}, {1, 1, kMaxPixels + 1, true},
      {16385, 16384, 1, true},          {0, 16384, 1000, false},   {16384, 16384, 0, false},
      {65535, 65535, UINT64_MAX, true},  // the product overflows 64 bits
  };
  for (const auto& c : cases)
    EXPECT_EQ(exceeds_pixel_limit(c.width, c.height, c.frames), c.exceeds)
        << c.width << " x " << c.height << " x " << c.frames;
}

TEST(OptimizerOutput, AFailureLeavesAnExistingOutputAsItWas) {
  TempDir dir;
  const Bytes old = {'o', 'l', 'd'};
  write_bytes(dir / "out.png", old);
  Bytes png = make_png(photo(32, 32));
  // Halving the PNG cuts it mid-data, so decoding fails after the old output already exists.
  png.resize(png.size() / 2);
  write_bytes(dir / "in.png", png);
  EXPECT_FALSE(compress(dir / "in.png", dir / "out.png", OptimizerParams{}).ok());
  EXPECT_EQ(read_bytes(dir / "out.png"), old);
  // Success replaces it, and nothing else is left behind.
  write_bytes(dir / "in.png", make_png(photo(32, 32)));
  ASSERT_TRUE(compress(dir / "in.png", dir / "out.png", OptimizerParams{}).ok());
  EXPECT_EQ(detected(dir / "out.png"), static_cast<int>(OptimizerFormat::Png));
  // Exactly two entries, in.png and out.png, show that the successful write left no other file
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(OptimizerOutput, WritingOverTheInputIsRefused) {
  TempDir dir;
  const Bytes png = make_png(photo(32, 32));
  write_bytes(dir / "in.png", png);
  // Using the input's own path as the output is refused with kWriteFailed, and the input bytes
  // stay as they were.
  Status s = compress(dir / "in.png", dir / "in.png", OptimizerParams{});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().code, kWriteFailed);
  EXPECT_EQ(read_bytes(dir / "in.png"), png);
}

TEST(OptimizerOutput, AnUnwritableDestinationGivesTheSystemsReason) {
  TempDir dir;
  write_bytes(dir / "in.png", make_png(photo(8, 8)));
  // The parent folders do not exist. The message carries the system's description of the failure
  // between its fixed text and the code.
  Status s = compress(dir / "in.png", dir / "no" / "such" / "out.png", OptimizerParams{});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().text(), "Failed to write output file: No such file or directory [" +
                                  std::to_string(kWriteFailed) + "]");
}

TEST(OptimizerExif, OrientationIsReadFromEitherByteOrderAndDamageMeansUpright) {
  // The second argument picks the byte order: true builds a big-endian (MM) block and false a
  // little-endian (II) one.
  EXPECT_EQ(exif_orientation(exif_with_orientation(6, true)), 6);
  EXPECT_EQ(exif_orientation(exif_with_orientation(8, false)), 8);
  // A block that starts with "Exif" and two zero bytes is read past that prefix.
  Bytes prefixed = {'E', 'x', 'i', 'f', 0, 0};
  const Bytes body = exif_with_orientation(3);
  prefixed.insert(prefixed.end(), body.begin(), body.end());
  EXPECT_EQ(exif_orientation(prefixed), 3);
  // Only 1–8 are valid, so 9 reads as 1, upright.
  EXPECT_EQ(exif_orientation(exif_with_orientation(9)), 1);  // out of range
  Bytes truncated = exif_with_orientation(6);
  truncated.resize(16);  // the entry is cut off
  EXPECT_EQ(exif_orientation(truncated), 1);
  Bytes bad_offset = exif_with_orientation(6);
  bad_offset[7] = 0xF0;  // IFD0 points past the end
  EXPECT_EQ(exif_orientation(bad_offset), 1);
  // An empty block also reads as upright.
  EXPECT_EQ(exif_orientation({}), 1);

  // Reset rewrites the value in place and returns true. After that the block reads 1.
  Bytes turned = exif_with_orientation(6, false);
  ASSERT_TRUE(reset_exif_orientation(turned));
  EXPECT_EQ(exif_orientation(turned), 1);
}

TEST(OptimizerExif, EachTypeOfTheTagIsReadAndResetInItsOwnTypeAndWidth) {
  using exif_block::Type;
  // Every integer type and both byte orders are tried. A reset must produce exactly the bytes of a
  // block built with 1 in the same type, so the width and byte order are kept.
  for (Type type : {Type::Short, Type::Long, Type::Sshort, Type::Slong}) {
    for (bool big_endian : {true, false}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(type)) + (big_endian ? " MM" : " II"));
      EXPECT_EQ(exif_orientation(exif_with_orientation(6, big_endian, type)), 6);
      Bytes kept = exif_with_orientation(6, big_endian, type);
      ASSERT_TRUE(reset_exif_orientation(kept));
      EXPECT_EQ(kept, exif_with_orientation(1, big_endian, type));
    }
  }
  // A 4-byte value is read whole: its low half alone would say 6, or 3.
  EXPECT_EQ(exif_orientation(exif_with_orientation(0x10006, false, Type::Long)), 1);
  EXPECT_EQ(exif_orientation(exif_with_orientation(0x30000, true, Type::Long)), 1);
  // A negative signed value is outside 1–8, so it reads as upright.
  EXPECT_EQ(exif_orientation(exif_with_orientation(-2, true, Type::Slong)), 1);
  EXPECT_EQ(exif_orientation(exif_with_orientation(-2, false, Type::Sshort)), 1);
  Bytes two_values = exif_with_orientation(6, true, Type::Long);
  // A count other than one is treated as damage and reads as upright.
  two_values[17] = 2;  // the count
  EXPECT_EQ(exif_orientation(two_values), 1);
  Bytes rational = exif_with_orientation(6, true, Type::Long);
  // Changing the type byte to 5 makes the tag non-integer, which reads as upright.
  rational[13] = 5;  // RATIONAL: not an integer type
  EXPECT_EQ(exif_orientation(rational), 1);
}

// Every source type into every other, compared with the source as its own decoder shows it.
TEST(OptimizerConvert, EveryPairDecodesToTheSourcePicture) {
  // Each source is compared with its own decoded pixels, so loss already in the JPEG or WebP
  // source does not count against the conversion.
  TempDir dir;
  const Raster src = photo(64, 48);
  // The GIF source is the photo quantised by our own GIF writer at full quality.
  write_bytes(dir / "src.png", make_png(src));
  // The GIF source is built here with convert, because the photo needs a palette quantisation
  // first.
  ASSERT_TRUE(
      convert(dir / "src.png", dir / "src.gif", at_quality(100), OptimizerFormat::Gif).ok());
  const std::pair<OptimizerFormat, Bytes> sources[] = {
      {OptimizerFormat::Jpeg, make_jpeg(src, 95)},
      {OptimizerFormat::Png, make_png(src)},
      {OptimizerFormat::Gif, read_bytes(dir / "src.gif")},
      {OptimizerFormat::WebP, make_webp(src, 95)},
      {OptimizerFormat::Tiff, make_tiff(src)}};
  // Allowed mean difference per target at quality 75.
  const std::pair<OptimizerFormat, double> targets[] = {{OptimizerFormat::Jpeg, 4.0},
                                                        {OptimizerFormat::Png, 4.0},
                                                        {OptimizerFormat::Gif, 8.0},
                                                        {OptimizerFormat::WebP, 4.0},
                                                        {OptimizerFormat::Tiff, 0.0}};
  for (const auto& [from, bytes] : sources) {
    write_bytes(dir / "in", bytes);
    // "shown" is the decoded source that every target of this source is measured against.
    const Raster shown = decode_file(dir / "in").raster;
    for (const auto& [to, tolerance] : targets) {
      // Same-format pairs are skipped because convert refuses them with 10406.
      if (from == to) continue;
      SCOPED_TRACE(std::string(format_name(from)) + " -> " + format_name(to));
      Status s = convert(dir / "in", dir / "out", at_quality(75), to);
      ASSERT_TRUE(s.ok()) << s.error().text();
      EXPECT_EQ(detected(dir / "out"), static_cast<int>(to));
      // The tolerances come from the targets table: 4.0 for JPEG, PNG and WebP, 8.0 for GIF's
      // palette, and 0.0 for TIFF, which must match exactly.
      EXPECT_LE(mean_abs_diff(decode_file(dir / "out").raster, shown), tolerance);
    }
  }
}

TEST(OptimizerConvert, AlphaIsKeptWhereTheTargetHasItAndFlattenedOnWhiteForJpeg) {
  TempDir dir;
  // Quadrants: opaque red | fully transparent / blue at half coverage | opaque white.
  Raster r = quadrants(32, 32, PixelFormat::Rgba);
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      // Pixels are 4 bytes each, so byte 3 of a pixel is its alpha.
      uint8_t* p = r.row(y) + x * 4;
      // Top-right quadrant (y < 16, x ≥ 16) becomes fully transparent.
      if (y < 16 && x >= 16) p[3] = 0;
      // Bottom-left quadrant becomes half covered, with alpha 128.
      if (y >= 16 && x < 16) p[3] = 128;
    }
  write_bytes(dir / "in.png", make_png(r));
  // A decoded raster without an alpha channel counts as opaque, 255.
  auto alpha_at = [](const Raster& out, uint32_t x, uint32_t y) {
    return out.format == PixelFormat::Rgba ? out.row(y)[x * 4 + 3] : 255;
  };
  struct Case {
    OptimizerFormat to;
    int transparent, half;  // alpha expected in the two translucent quadrants
  } cases[] = {{OptimizerFormat::WebP, 0, 128},
               {OptimizerFormat::Tiff, 0, 128},
               {OptimizerFormat::Gif, 0, 255}};  // GIF: one transparent colour, cut at half
  for (const auto& c : cases) {
    SCOPED_TRACE(format_name(c.to));
    ASSERT_TRUE(convert(dir / "in.png", dir / "out", at_quality(100), c.to).ok());
    const Raster out = decode_file(dir / "out").raster;
    // (24, 8) lies in the transparent quadrant, (8, 24) in the half-covered one and (8, 8) in the
    // opaque red one. Each is allowed a difference of 2.
    EXPECT_NEAR(alpha_at(out, 24, 8), c.transparent, 2);
    EXPECT_NEAR(alpha_at(out, 8, 24), c.half, 2);
    EXPECT_EQ(alpha_at(out, 8, 8), 255);
  }
  ASSERT_TRUE(convert(dir / "in.png", dir / "out.jpg", at_quality(95), OptimizerFormat::Jpeg).ok());
  const Raster jpeg = decode_file(dir / "out.jpg").raster;
  EXPECT_TRUE(near(corner(jpeg, true, false), kWhite, 8));               // transparent -> white
  // Blue at alpha 128 over white gives red and green of 255 × 127/255 = 127 and blue of 255, so
  // {127, 127, 255}.
  EXPECT_TRUE(near(corner(jpeg, false, true), Rgb{127, 127, 255}, 12));  // blue over white
  EXPECT_TRUE(near(corner(jpeg, false, false), kRed, 12));
}

}  // namespace
}  // namespace optimizer
