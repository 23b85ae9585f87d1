/*
 * Checks the exact JSON text that to_json gives for the domain records. A VideoInfo frame rate is
 * written as the shortest decimal that reads back as the same float, so 29.97f prints as 29.97. A
 * rate that is not finite prints as null. Every record keeps a fixed key order. Each expectation
 * compares the whole dump() string, so number formatting and key order both count.
 */
#include "lib/domain/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lib::domain {
namespace {

TEST(VideoInfoJson, FrameRateIsTheShortestTextOfTheFloat) {
  // 25.0f keeps its ".0", so a whole rate is still written as a JSON float and never as an
  // integer; NaN and infinity have no JSON number and become null.
  const std::pair<float, const char*> cases[] = {
      {25.0f, "25.0"},
      {29.97f, "29.97"},
      {23.976f, "23.976"},
      {59.94f, "59.94"},
      {0.5f, "0.5"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
  };
  for (auto [fps, text] : cases) {
    VideoInfo info{"00:00:05.00", std::array<std::uint32_t, 2>{641, 359}, fps};
    // The streamed fps tells which case failed, because this one EXPECT repeats for every case.
    EXPECT_EQ(
        to_json(info).dump(),
        std::string(R"({"duration":"00:00:05.00","dimensions":[641,359],"fps":)") + text + "}")
        << fps;
  }
  // A default VideoInfo has no value in any member, and the keys stay in the object as null
  // instead of being dropped.
  EXPECT_EQ(to_json(VideoInfo{}).dump(), R"({"duration":null,"dimensions":null,"fps":null})");
}

TEST(RecordsJson, KeysComeInTheirDocumentedOrder) {
  // didFallbackToCpu is a JSON boolean and comes last, after the encoder id and its label.
  EXPECT_EQ(
      to_json(VideoCompressionResult{"a.mp4", "/x/a.mp4", "cpu", "CPU", true}).dump(),
      R"({"fileName":"a.mp4","filePath":"/x/a.mp4","actualEncoder":"cpu","actualEncoderLabel":"CPU","didFallbackToCpu":true})");
  // The extension keeps its case as given, and size is a plain integer after it.
  EXPECT_EQ(
      to_json(FileMetadata{"/p/c.MOV", "c.MOV", "video/quicktime", "MOV", 12}).dump(),
      R"({"path":"/p/c.MOV","fileName":"c.MOV","mimeType":"video/quicktime","extension":"MOV","size":12})");
  EXPECT_EQ(
      to_json(ImageCompressionResult{"img_a.png", "/x/img_a.png", 10, 5}).dump(),
      R"({"fileName":"img_a.png","filePath":"/x/img_a.png","originalSize":10,"compressedSize":5})");
}

}  // namespace
}  // namespace lib::domain
