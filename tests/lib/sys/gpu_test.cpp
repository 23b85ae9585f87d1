// The encoder catalogue: ids, labels, argument lists, and the once-per-process cell the encoder
// caches are made of.

#include "lib/sys/gpu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "lib/sys/gpu_once_cell.h"

namespace {

using lib::sys::gpu::HwEncoder;
using lib::sys::gpu::OnceCell;
using Args = std::vector<std::string>;

// Each row pairs an encoder with every string the catalogue must give for it. The debug string
// doubles as the trace label, so a failing row names its encoder.
TEST(HwEncoderCatalogue, EachEncoderHasItsCodecIdLabelAndKind) {
  struct Row {
    HwEncoder encoder;
    // ui_id differs from codec only for the CPU encoder, which is "cpu" against "libx264".
    const char *codec, *ui_id, *label, *debug;
    bool hardware;
  };
  const Row rows[] = {
      {HwEncoder::VideoToolbox, "h264_videotoolbox", "h264_videotoolbox",
       "Apple VideoToolbox (GPU)", "VideoToolbox", true},
      {HwEncoder::Nvenc, "h264_nvenc", "h264_nvenc", "NVIDIA NVENC (GPU)", "Nvenc", true},
      {HwEncoder::Amf, "h264_amf", "h264_amf", "AMD AMF (GPU)", "Amf", true},
      {HwEncoder::Qsv, "h264_qsv", "h264_qsv", "Intel Quick Sync (GPU)", "Qsv", true},
      {HwEncoder::Libx264, "libx264", "cpu", "CPU (libx264)", "Libx264", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.debug);
    EXPECT_EQ(r.encoder.codec_name(), r.codec);
    EXPECT_EQ(r.encoder.ui_id(), r.ui_id);
    EXPECT_EQ(r.encoder.label(), r.label);
    EXPECT_EQ(r.encoder.is_hardware(), r.hardware);
    // The fmt formatter prints the enumerator name, not the codec name or the label.
    EXPECT_EQ(fmt::format("{}", r.encoder), r.debug);
  }
  // The methods on HwEncoder must add nothing to its one-byte size; this fails at compile time if
  // a data member grows it.
  static_assert(sizeof(HwEncoder) == 1);
}

// from_id accepts each encoder's codec name or its short name ("cpu" for libx264), in any ASCII
// case. Anything else gives nullopt, including surrounding whitespace, "x264", "auto", the empty
// string and non-ASCII look-alike letters.
TEST(HwEncoderCatalogue, FromIdFoldsAsciiCaseOnlyAndNeverTrims) {
  const std::pair<const char*, std::optional<HwEncoder>> cases[] = {
      {"CPU", HwEncoder::Libx264},
      {"libx264", HwEncoder::Libx264},
      {"H264_VIDEOTOOLBOX", HwEncoder::VideoToolbox},
      {"VideoToolbox", HwEncoder::VideoToolbox},
      {"nvenc", HwEncoder::Nvenc},
      {"h264_nvenc", HwEncoder::Nvenc},
      {"Amf", HwEncoder::Amf},
      {"h264_amf", HwEncoder::Amf},
      {"qsv", HwEncoder::Qsv},
      {"h264_QSV", HwEncoder::Qsv},
      {" cpu", std::nullopt},
      {"cpu\n", std::nullopt},
      {"x264", std::nullopt},
      {"auto", std::nullopt},
      {"", std::nullopt},
      {"\xEF\xBD\x83pu", std::nullopt},  // a full-width letter is not ASCII
  };
  for (const auto& [id, expected] : cases) {
    SCOPED_TRACE(id);
    EXPECT_EQ(HwEncoder::from_id(id), expected);
  }
}

// Quality runs 0 to 100 and each encoder maps it onto its own scale. The expected values show
// libx264 moving from crf 36 down to 24 in flat steps (0 and 8 both give 36; 67 and 74 both give
// 28). Any value above 100, up to 65535, gets a fixed default per encoder (crf 28, q:v 46) instead
// of being clamped to 100.
TEST(HwEncoderCatalogue, QualityMapsToTheLevelOfEachEncoder) {
  struct Case {
    HwEncoder encoder;
    std::uint16_t quality;
    Args args;
  };
  const Case cases[] = {
      {HwEncoder::Libx264, 0, {"-crf", "36"}},
      {HwEncoder::Libx264, 8, {"-crf", "36"}},
      {HwEncoder::Libx264, 9, {"-crf", "35"}},
      {HwEncoder::Libx264, 66, {"-crf", "29"}},
      {HwEncoder::Libx264, 67, {"-crf", "28"}},
      {HwEncoder::Libx264, 74, {"-crf", "28"}},
      {HwEncoder::Libx264, 75, {"-crf", "27"}},
      {HwEncoder::Libx264, 100, {"-crf", "24"}},
      {HwEncoder::Libx264, 101, {"-crf", "28"}},
      {HwEncoder::Libx264, 65535, {"-crf", "28"}},
      {HwEncoder::VideoToolbox, 0, {"-q:v", "38"}},
      {HwEncoder::VideoToolbox, 100, {"-q:v", "50"}},
      {HwEncoder::VideoToolbox, 101, {"-q:v", "46"}},
      {HwEncoder::Nvenc, 50, {"-rc", "vbr_hq", "-cq", "34", "-b:v", "0"}},
      {HwEncoder::Amf, 50, {"-rc", "cqp", "-qp_i", "33", "-qp_p", "33", "-qp_b", "33"}},
      {HwEncoder::Qsv, 100, {"-global_quality", "27"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} q={}", c.encoder, c.quality));
    EXPECT_EQ(c.encoder.quality_args(c.quality), c.args);
  }
}

// ironclad and thunderbolt are the two preset lists. Every hardware encoder has one of each, while
// libx264 has an empty thunderbolt list. The extra args end with the shared pixel-format and
// faststart flags.
TEST(HwEncoderCatalogue, TuningAndPresetLists) {
  struct Case {
    HwEncoder encoder;
    Args extra, ironclad, thunderbolt;
  };
  const Args common{"-pix_fmt", "yuv420p", "-movflags", "+faststart"};
  // Appends the common flags after the encoder's own, which is the order ironclad_extra_args must
  // return.
  const auto with_common = [&](Args own) {
    own.insert(own.end(), common.begin(), common.end());
    return own;
  };
  const Case cases[] = {
      {HwEncoder::VideoToolbox,
       with_common({"-profile:v", "high", "-coder", "cabac"}),
       {"-realtime", "false"},
       {"-realtime", "true"}},
      {HwEncoder::Nvenc,
       with_common({"-tune", "hq", "-multipass", "qres", "-spatial-aq", "1", "-temporal-aq", "1"}),
       {"-preset", "p7"},
       {"-preset", "p4"}},
      {HwEncoder::Amf,
       with_common({"-enforce_hrd", "1", "-filler_data", "0", "-high_profile_tier", "1"}),
       {"-quality", "quality"},
       {"-quality", "speed"}},
      {HwEncoder::Qsv,
       with_common({"-look_ahead", "1", "-look_ahead_depth", "60"}),
       {"-preset", "veryslow"},
       {"-preset", "veryfast"}},
      {HwEncoder::Libx264, with_common({"-b:v", "0"}), {"-preset", "slow"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{}", c.encoder));
    EXPECT_EQ(c.encoder.ironclad_extra_args(), c.extra);
    EXPECT_EQ(c.encoder.ironclad_preset_args(), c.ironclad);
    EXPECT_EQ(c.encoder.thunderbolt_preset_args(), c.thunderbolt);
  }
}

// The barrier releases all sixteen threads together, and the initialiser sleeps. The others
// therefore call get_or_try_init while the first run is still in progress, and they must wait for
// it instead of running their own.
TEST(OnceCell, SixteenThreadsRacingAnUnsetCellRunTheInitialisationOnce) {
  OnceCell<std::vector<int>> cell;
  std::atomic<int> runs{0};
  std::barrier start(16);
  std::vector<const std::vector<int>*> seen(16);
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      auto value = cell.get_or_try_init([&]() -> std::expected<std::vector<int>, std::string> {
        ++runs;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // others arrive meanwhile
        return std::vector<int>{4, 0};
      });
      ASSERT_TRUE(value.has_value());
      // Records the address the cell handed out, so the checks below can prove that every thread
      // got the one stored vector.
      seen[i] = *value;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(runs.load(), 1);
  for (const auto* p : seen) EXPECT_EQ(p, cell.get());
  EXPECT_EQ(*cell.get(), (std::vector<int>{4, 0}));
}

// An error from the initialiser reaches the caller as is and stores nothing, so get() stays null
// and a later call may initialise the cell.
TEST(OnceCell, AFailedInitialisationLeavesTheCellUnsetAndTheNextUseRetries) {
  OnceCell<int> cell;
  auto failed = cell.get_or_try_init([]() -> std::expected<int, std::string> {
    return std::unexpected(std::string("no command"));
  });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "no command");
  EXPECT_EQ(cell.get(), nullptr);

  int runs = 0;
  const auto init = [&]() -> std::expected<int, std::string> { return ++runs; };
  // get_or_try_init yields an expected holding a pointer, hence the double dereference. The second
  // call finds the stored value and does not run init.
  EXPECT_EQ(**cell.get_or_try_init(init), 1);
  EXPECT_EQ(**cell.get_or_try_init(init), 1);
  EXPECT_EQ(runs, 1);
}

// The inner cell is initialised while the outer one is still being set. The test completes only if
// that does not block, and an inner error would be forwarded as the outer's.
TEST(OnceCell, AnInitialisationMayInitialiseAnotherCellInside) {
  OnceCell<int> inner;
  OnceCell<int> outer;
  auto value = outer.get_or_try_init([&]() -> std::expected<int, std::string> {
    auto first = inner.get_or_try_init([]() -> std::expected<int, std::string> { return 7; });
    if (!first) return std::unexpected(first.error());
    return **first * 2;
  });
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(**value, 14);
  EXPECT_EQ(*inner.get(), 7);
}

}  // namespace
