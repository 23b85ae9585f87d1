// The look-up arithmetic against the asset table that the interface's build is specified with:
// K = 0x67e18e683f05158a and the pairs (4, 0), (2, 2), (2, 5) put its 15 keys in slots 0 to 14
// in this order. Any fault in SipHash-1-3, the 128-bit finalisation, the choice of halves or the
// wrapping arithmetic scatters them.
#include "framework/protocols/perfect_hash.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace fp = framework::protocols;

namespace {

constexpr std::uint64_t kKey = 0x67e18e683f05158aULL;
constexpr std::array<fp::Displacement, 3> kBuckets{{{4, 0}, {2, 2}, {2, 5}}};
constexpr std::array<std::string_view, 15> kSlotOrder{
    "/default-blurred.jpg",
    "/assets/features-animation-SEvmNoux.js",
    "/logo.png",
    "/assets/index-DUHPUUiW.css",
    "/index.html",
    "/assets/index-7XZW-oQX.js",
    "/assets/Poppins-Italic-WrCqqZsw.ttf",
    "/scripts/accessibility-only-when-focused.js",
    "/scripts/disable-zoom.js",
    "/assets/index-B_O5qvZO.js",
    "/scripts/disable-context-menu.js",
    "/scripts/disable-reload.js",
    "/assets/index-BkEfek28.js",
    "/screenshot.png",
    "/assets/Poppins-Regular-CDE4z94E.ttf",
};

TEST(PerfectHash, EveryKeyOfTheSpecifiedTableLandsInItsSlot) {
  for (std::size_t slot = 0; slot < kSlotOrder.size(); ++slot) {
    const auto place = fp::phf_place(kKey, kBuckets, kSlotOrder.size(), kSlotOrder[slot]);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->slot, slot) << kSlotOrder[slot];
  }
}

TEST(PerfectHash, BucketsAndCollidingAbsentKeys) {
  struct Case {
    std::string_view key;
    std::size_t bucket;
    std::size_t slot;
  };
  const Case cases[] = {
      {"/index.html", 0, 4},
      {"/scripts/disable-zoom.js", 1, 8},
      {"/assets/index-B_O5qvZO.js", 2, 9},
      // Not keys of the table, yet they land on occupied slots: the caller's key comparison
      // is what reports them absent.
      {"/missing.js", 0, 0},
      {"/Index.html", 0, 11},
  };
  for (const Case& c : cases) {
    const auto place = fp::phf_place(kKey, kBuckets, kSlotOrder.size(), c.key);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->bucket, c.bucket) << c.key;
    EXPECT_EQ(place->slot, c.slot) << c.key;
  }
}

TEST(PerfectHash, ATableWithoutBucketsOrSlotsHoldsNothing) {
  EXPECT_FALSE(fp::phf_place(kKey, {}, 15, "/index.html"));
  EXPECT_FALSE(fp::phf_place(kKey, kBuckets, 0, "/index.html"));
}

}  // namespace
