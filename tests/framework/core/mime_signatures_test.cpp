// The signature table: formats that share a container or a sync word told apart, and heads too
// short or unknown for any signature.
#include "framework/core/mime_signatures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the sniffer over the string's bytes and copies the answer, so a head with no match compares
// equal to "".
std::string sniff_text(const std::string& head) {
  return std::string(framework::mime::sniff(
      std::span(reinterpret_cast<const unsigned char*>(head.data()), head.size())));
}

TEST(MimeSignatures, TellApartFormatsThatShareAContainerOrASyncWord) {
  using namespace std::string_literals;
  // Builds a box head: three zero bytes and one size byte, "ftyp", the major brand, four zero
  // bytes, then the compatible brands. The size byte is 16 plus the brands' length, e.g.
  // "mif1heic" gives 24. Sixteen trailing zero bytes follow that the size does not count.
  auto ftyp = [](const std::string& major, const std::string& compatible) {
    std::string box = std::string("\0\0\0", 3) + static_cast<char>(16 + compatible.size()) +
                      "ftyp" + major + std::string("\0\0\0\0", 4) + compatible;
    return box + std::string(16, '\0');
  };
  // The same major brand mif1 yields image/avif or image/heif depending on the compatible brands,
  // so the sniffer must look past the major brand. A RIFF head with an unlisted form type yields
  // nothing.
  const std::pair<std::string, std::string> cases[] = {
      {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"RIFF\x10\0\0\0AVI LIST"s, "video/x-msvideo"},
      {"RIFF\x10\0\0\0WAVEfmt "s, "audio/wav"},
      {"RIFF\x10\0\0\0CDXAfmt "s, ""},
      {ftyp("isom", "isomiso2avc1mp41"), "video/mp4"},
      {ftyp("qt  ", "qt  "), "video/quicktime"},
      {ftyp("heic", "mif1heic"), "image/heic"},
      {ftyp("avif", "mif1avif"), "image/avif"},
      {ftyp("mif1", "mif1avif"), "image/avif"},
      {ftyp("mif1", "mif1heic"), "image/heif"},
      {ftyp("M4A ", "M4A mp42"), "audio/mp4"},
      {ftyp("3gp5", "3gp5isom"), "video/3gpp"},
      {std::string("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm", 16), "video/webm"},
      {std::string("\x1A\x45\xDF\xA3\xA3\x42\x86\x81\x01\x42\x82\x88matroska", 20),
       "video/x-matroska"},
      {"\xFF\xF1\x50\x80\x02\x1F\xFC"s, "audio/aac"},
      {"\xFF\xFB\x90\x64\x00\x00\x00"s, "audio/mpeg"},
      {"\xFF\xE9\x90\x64"s, ""},  // MPEG audio with the reserved version
      {"ID3\x04\0\0\0\0\0\x21"s, "audio/mpeg"},
      {std::string(257, '\0') + "ustar\x00"
                                "00",
       "application/x-tar"},
      {std::string("PK\x03\x04\x14\0", 6), "application/zip"},
      {std::string("\x1F\x8B\x08\0", 4), "application/gzip"},
      {std::string("\xFD"
                   "7zXZ\0",
                   6),
       "application/x-xz"},
      {std::string("BM\x36\x10\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18), "image/bmp"},
      {"BMW motor"s, ""},
      {"\xFF\xD8"s, ""},  // too short for any signature
      {"\x89PNG"s, ""},
      {""s, ""},
  };
  // PrintToString shows the head with its unprintable bytes escaped, so the failing case can be
  // told apart.
  for (const auto& [head, mime] : cases) {
    EXPECT_EQ(sniff_text(head), mime) << testing::PrintToString(head);
  }
}

}  // namespace
