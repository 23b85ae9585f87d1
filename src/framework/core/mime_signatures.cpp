/*
 * Guesses a MIME type from a file's leading bytes in three stages. First come format families
 * whose container header needs a second look (RIFF, ISO base media, EBML, Ogg), then a flat table
 * of fixed signatures tried in order, and last the MPEG/ADTS frame sync. The first stage to give a
 * non-empty type wins. Every table check reads the span through a bounds test, so a head shorter
 * than a signature simply fails to match it.
 */
#include "framework/core/mime_signatures.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace framework::mime {

namespace {

using Bytes = std::span<const unsigned char>;

bool has(Bytes b, std::size_t offset, std::string_view what) {
  // Too short a head is a non-match, never an out-of-range read; has(b, 257, "ustar") needs at
  // least 262 bytes.
  if (b.size() < offset + what.size()) return false;
  return std::equal(what.begin(), what.end(), b.begin() + static_cast<std::ptrdiff_t>(offset),
                    [](char a, unsigned char c) { return static_cast<unsigned char>(a) == c; });
}

bool has(Bytes b, std::size_t offset, std::initializer_list<unsigned char> what) {
  if (b.size() < offset + what.size()) return false;
  return std::equal(what.begin(), what.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
}

bool contains(Bytes b, std::string_view what) {
  auto it = std::search(b.begin(), b.end(), what.begin(), what.end(),
                        [](unsigned char c, char a) { return c == static_cast<unsigned char>(a); });
  return it != b.end();
}

// Big-endian 32-bit read with no bounds check of its own; callers make sure that offset + 4 bytes
// exist.
std::uint32_t be32(Bytes b, std::size_t offset) {
  return std::uint32_t{b[offset]} << 24 | std::uint32_t{b[offset + 1]} << 16 |
         std::uint32_t{b[offset + 2]} << 8 | std::uint32_t{b[offset + 3]};
}

bool one_of(std::string_view brand, std::initializer_list<std::string_view> brands) {
  return std::find(brands.begin(), brands.end(), brand) != brands.end();
}

// ISO base media files (MP4, QuickTime, HEIF, AVIF, 3GP, M4A) start with an `ftyp` box whose
// brands tell them apart.
std::string_view sniff_ftyp(Bytes b) {
  // has() has already proved 8 bytes, but 12 are needed for the major brand read at offset 8.
  if (!has(b, 4, "ftyp") || b.size() < 12) return {};
  const std::string_view major(reinterpret_cast<const char*>(b.data() + 8), 4);
  // The box size, read from the first four bytes and clamped to the head, bounds the
  // compatible-brand scan. A size below 20 leaves the scan empty.
  const std::size_t box_end = std::min<std::size_t>(be32(b, 0), b.size());
  auto compatible = [&](std::string_view brand) {
    // Compatible brands follow the major brand and the 4-byte field at offset 12. For a box size
    // of 32, the scan looks at offsets 16, 20, 24 and 28.
    for (std::size_t at = 16; at + 4 <= box_end; at += 4) {
      if (has(b, at, brand)) return true;
    }
    return false;
  };
  if (one_of(major, {"avif", "avis"})) return "image/avif";
  if (one_of(major, {"heic", "heix", "heim", "heis"})) return "image/heic";
  if (one_of(major, {"hevc", "hevx"})) return "image/heic-sequence";
  // These brands alone settle nothing here. An `avif` compatible brand makes the file AVIF;
  // otherwise it is reported as HEIF.
  if (one_of(major, {"mif1", "msf1"})) return compatible("avif") ? "image/avif" : "image/heif";
  if (major == "qt  ") return "video/quicktime";
  if (one_of(major, {"M4A ", "M4B ", "M4P "})) return "audio/mp4";
  if (one_of(major, {"M4V ", "M4VH", "M4VP"})) return "video/x-m4v";
  if (major.starts_with("3g2")) return "video/3gpp2";
  if (major.starts_with("3gp") || major.starts_with("3ge") || major.starts_with("3gg"))
    return "video/3gpp";
  // Any other `ftyp` brand is taken as MP4.
  return "video/mp4";
}

std::string_view sniff_riff(Bytes b) {
  if (!has(b, 0, "RIFF")) return {};
  if (has(b, 8, "WEBP")) return "image/webp";
  if (has(b, 8, "AVI ")) return "video/x-msvideo";
  if (has(b, 8, "WAVE")) return "audio/wav";
  // Other RIFF forms return empty and fall through to the table and frame-sync stages.
  return {};
}

// Matroska and WebM share the EBML header; its DocType names which one.
std::string_view sniff_ebml(Bytes b) {
  if (!has(b, 0, {0x1A, 0x45, 0xDF, 0xA3})) return {};
  // Only the first 64 bytes are searched. A file without `webm` there is reported as Matroska.
  return contains(b.first(std::min<std::size_t>(b.size(), 64)), "webm") ? "video/webm"
                                                                        : "video/x-matroska";
}

std::string_view sniff_ogg(Bytes b) {
  if (!has(b, 0, "OggS")) return {};
  return contains(b.first(std::min<std::size_t>(b.size(), 128)), "theora") ? "video/ogg"
                                                                           : "audio/ogg";
}

// MPEG audio frames and AAC's ADTS frames share the 12-bit sync word; the layer bits are 0 only
// for ADTS.
std::string_view sniff_frame_sync(Bytes b) {
  if (b.size() < 2 || b[0] != 0xFF) return {};
  // For b[1] = 0xF1, the mask gives 0xF0, so the type is ADTS. For b[1] = 0xFB, the mask gives
  // 0xF2, and the next test passes because 0xFB & 0xE0 = 0xE0, 0xFB & 0x06 = 0x02 and 0xFB & 0x18
  // = 0x18, so the type is MPEG audio.
  if ((b[1] & 0xF6) == 0xF0) return "audio/aac";
  if ((b[1] & 0xE0) == 0xE0 && (b[1] & 0x06) != 0 && (b[1] & 0x18) != 0x08) return "audio/mpeg";
  return {};
}

bool is_bmp(Bytes b) {
  if (!has(b, 0, "BM") || b.size() < 18) return false;
  // This is a little-endian 32-bit value at offset 14. The content counts as BMP only when that
  // value is one of the listed ones, so other content starting with "BM" does not match.
  const std::uint32_t dib = std::uint32_t{b[14]} | std::uint32_t{b[15]} << 8 |
                            std::uint32_t{b[16]} << 16 | std::uint32_t{b[17]} << 24;
  return dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 64 || dib == 108 || dib == 124;
}

bool is_mpeg_ts(Bytes b) {
  // Sync bytes at the start of three 188-byte packets; the head must hold more than 376 bytes.
  return b.size() > 376 && b[0] == 0x47 && b[188] == 0x47 && b[376] == 0x47;
}

struct Signature {
  std::string_view mime;
  bool (*matches)(Bytes);
};

// Checked in order; the more specific signatures come before the ones they overlap with.
constexpr Signature kSignatures[] = {
    {"image/jpeg",
     [](Bytes b) {
       return has(b, 0, {0xFF, 0xD8, 0xFF});
     }},
    {"image/png",
     [](Bytes b) {
       return has(b, 0, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
     }},
    {"image/gif", [](Bytes b) { return has(b, 0, "GIF87a") || has(b, 0, "GIF89a"); }},
    {"image/tiff",
     [](Bytes b) {
       return has(b, 0, {'I', 'I', 0x2A, 0x00}) || has(b, 0, {'M', 'M', 0x00, 0x2A}) ||
              has(b, 0, {'I', 'I', 0x2B, 0x00}) || has(b, 0, {'M', 'M', 0x00, 0x2B});
     }},
    {"image/bmp", &is_bmp},
    {"image/vnd.microsoft.icon",
     [](Bytes b) {
       // The four leading bytes alone are not enough: the fifth byte must also be non-zero.
       return has(b, 0, {0x00, 0x00, 0x01, 0x00}) && b.size() > 4 && b[4] != 0;
     }},
    {"image/jxl",
     [](Bytes b) {
       return has(b, 0, {0xFF, 0x0A}) ||
              has(b, 0, {0x00, 0x00, 0x00, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A});
     }},
    {"image/jp2",
     [](Bytes b) {
       return has(b, 0, {0x00, 0x00, 0x00, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A});
     }},
    {"image/vnd.adobe.photoshop", [](Bytes b) { return has(b, 0, "8BPS"); }},
    {"video/quicktime",
     [](Bytes b) {
       // Covers QuickTime files whose first box is not `ftyp`; files with an `ftyp` box were
       // already typed by sniff_ftyp.
       return has(b, 4, "moov") || has(b, 4, "mdat") || has(b, 4, "wide") || has(b, 4, "pnot");
     }},
    {"video/x-flv",
     [](Bytes b) {
       return has(b, 0, {'F', 'L', 'V', 0x01});
     }},
    {"video/mpeg",
     [](Bytes b) {
       return has(b, 0, {0x00, 0x00, 0x01, 0xBA}) || has(b, 0, {0x00, 0x00, 0x01, 0xB3});
     }},
    {"video/mp2t", &is_mpeg_ts},
    {"video/x-ms-asf",
     [](Bytes b) {
       return has(b, 0, {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11});
     }},
    {"audio/flac", [](Bytes b) { return has(b, 0, "fLaC"); }},
    {"audio/aiff",
     [](Bytes b) { return has(b, 0, "FORM") && (has(b, 8, "AIFF") || has(b, 8, "AIFC")); }},
    {"audio/amr", [](Bytes b) { return has(b, 0, "#!AMR"); }},
    {"audio/midi", [](Bytes b) { return has(b, 0, "MThd"); }},
    {"audio/mpeg", [](Bytes b) { return has(b, 0, "ID3"); }},
    {"application/zip",
     [](Bytes b) {
       return has(b, 0, {'P', 'K', 0x03, 0x04}) || has(b, 0, {'P', 'K', 0x05, 0x06}) ||
              has(b, 0, {'P', 'K', 0x07, 0x08});
     }},
    {"application/gzip",
     [](Bytes b) {
       return has(b, 0, {0x1F, 0x8B});
     }},
    {"application/x-bzip2", [](Bytes b) { return has(b, 0, "BZh"); }},
    {"application/x-xz",
     [](Bytes b) {
       return has(b, 0, {0xFD, '7', 'z', 'X', 'Z', 0x00});
     }},
    {"application/x-7z-compressed",
     [](Bytes b) {
       return has(b, 0, {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C});
     }},
    {"application/vnd.rar",
     [](Bytes b) {
       return has(b, 0, {'R', 'a', 'r', '!', 0x1A, 0x07});
     }},
    {"application/zstd",
     [](Bytes b) {
       return has(b, 0, {0x28, 0xB5, 0x2F, 0xFD});
     }},
    {"application/x-tar", [](Bytes b) { return has(b, 257, "ustar"); }},
};

}  // namespace

std::string_view sniff(std::span<const unsigned char> head) {
  // Families run first; any family that returns empty hands the head on to the table.
  for (auto family : {&sniff_riff, &sniff_ftyp, &sniff_ebml, &sniff_ogg}) {
    if (auto mime = family(head); !mime.empty()) return mime;
  }
  for (const auto& s : kSignatures) {
    if (s.matches(head)) return s.mime;
  }
  // Frame sync comes last because it needs only two bytes, and its 0xFF start is also where the
  // JPEG and JXL signatures begin.
  return sniff_frame_sync(head);
}

}  // namespace framework::mime
