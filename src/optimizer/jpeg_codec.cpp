#include "optimizer/jpeg_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "handles/free_with.h"
#include "optimizer/file_io.h"
#include "optimizer/jpeg_coefficients.h"
#include "optimizer/mapped_inputs.h"
#include "optimizer/pixel_limit.h"

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace optimizer {

namespace {

// The luminance table of the JPEG standard (Annex K), natural order.
constexpr unsigned kAnnexKLuma[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                      58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                      22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                      77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                      103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};

// Our default tables, for luminance and chrominance alike: N. Robidoux's table for ImageMagick,
// tuned for perceived quality, which gives a smaller file than Annex K at equal SSIM on photos.
constexpr unsigned kRobidoux[64] = {16,  16,  16,  18,  25,  37,  56,  85,  16,  17,  20,  27, 34,
                                    40,  53,  75,  16,  20,  24,  31,  43,  62,  91,  135, 18, 27,
                                    31,  40,  53,  74,  106, 156, 25,  34,  43,  53,  69,  94, 131,
                                    189, 37,  40,  62,  74,  94,  124, 169, 238, 56,  53,  91, 106,
                                    131, 169, 226, 311, 85,  75,  135, 156, 189, 238, 311, 418};

// Whether a decoded luminance table is Annex K scaled for some quality, as libjpeg scales it.
bool is_annex_k(const JQUANT_TBL* t) {
  if (!t) return false;
  for (int q = 1; q <= 100; ++q) {
    const long scale = jpeg_quality_scaling(q);
    bool same = true;
    for (int i = 0; i < 64 && same; ++i) {
      long v = (kAnnexKLuma[i] * scale + 50) / 100;
      v = v < 1 ? 1 : v > 255 ? 255 : v;
      same = t->quantval[i] == v;
    }
    if (same) return true;
  }
  return false;
}

// Progressive scan scripts, tried beside libjpeg's default (which splits the luminance AC band
// at 5 and uses successive approximation throughout): the lowest two AC coefficients of
// luminance alone first, the rest in two halves of precision, and chrominance in one pass per
// component. On photographs it is often 0.5 to 5 % smaller, though not always.
constexpr jpeg_scan_info kColorScans[] = {
    {1, {0}, 0, 0, 0, 0},  {1, {0}, 1, 2, 0, 0},  {1, {0}, 3, 63, 0, 1}, {2, {1, 2}, 0, 0, 0, 0},
    {1, {1}, 1, 63, 0, 0}, {1, {2}, 1, 63, 0, 0}, {1, {0}, 3, 63, 1, 0}};
constexpr jpeg_scan_info kGrayScans[] = {
    {1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 2, 0, 0}, {1, {0}, 3, 63, 0, 1}, {1, {0}, 3, 63, 1, 0}};

constexpr const char* kTooManyScans = "too many progressive scans";

struct ErrorTrap {
  jpeg_error_mgr mgr;  // first member: libjpeg hands back cinfo->err as this pointer
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void trap_exit(j_common_ptr c) {
  auto* trap = reinterpret_cast<ErrorTrap*>(c->err);
  (*c->err->format_message)(c, trap->message);
  std::longjmp(trap->jump, 1);
}

// Warnings that mean the data is damaged end the decode too: a truncated file must fail, not come
// out with its missing part painted grey.
void trap_message(j_common_ptr c, int level) {
  if (level != -1) return;  // trace messages
  switch (c->err->msg_code) {
    case JWRN_ADOBE_XFORM:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_JFIF_MAJOR:
    case JWRN_BOGUS_ICC:
      return;
    default:
      trap_exit(c);
  }
}

void limit_scans(j_common_ptr c) {
  if (!c->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number > kMaxJpegScans) {
    auto* trap = reinterpret_cast<ErrorTrap*>(c->err);
    std::snprintf(trap->message, sizeof trap->message, "%s", kTooManyScans);
    std::longjmp(trap->jump, 1);
  }
}

void arm(ErrorTrap& trap) {
  jpeg_std_error(&trap.mgr);
  trap.mgr.error_exit = trap_exit;
  trap.mgr.emit_message = trap_message;
  trap.progress = {};
  trap.progress.progress_monitor = limit_scans;
  trap.message[0] = '\0';
}

// Runs `body` with the trap armed. `body` must hold no objects with destructors: a libjpeg error
// jumps straight back here.
template <class Body>
bool guarded(ErrorTrap& trap, Body body) {
  if (setjmp(trap.jump)) return false;
  body();
  return true;
}

struct Decompress {
  jpeg_decompress_struct d{};
  bool created = false;
  ~Decompress() {
    if (created) jpeg_destroy_decompress(&d);
  }
};

struct Compress {
  jpeg_compress_struct c{};
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  bool created = false;
  ~Compress() {
    if (created) jpeg_destroy_compress(&c);
    std::free(out);
  }
};

Error decode_error(const ErrorTrap& trap) {
  return Error{std::string("Failed to decode JPEG: ") + trap.message, kDecodeFailed};
}

// The input, handed to libjpeg a window at a time, as jpeg_mem_src would hand it whole (the same
// fake EOI and warning past the end). A mapped input gets the windows behind back to the kernel.
constexpr size_t kSourceWindow = 1 << 20;

struct WindowSource {
  jpeg_source_mgr mgr;  // first member: libjpeg hands back cinfo->src as this pointer
  std::span<const uint8_t> data;
  bool mapped = false;
  size_t next = 0;  // where the next window starts

  static void init(j_decompress_ptr) {}
  static void term(j_decompress_ptr) {}
  static boolean fill(j_decompress_ptr d) {
    auto* s = reinterpret_cast<WindowSource*>(d->src);
    static const JOCTET kEoi[2] = {0xFF, JPEG_EOI};
    // A mapped file cut short under us reads as zeros from there on: it ends here instead.
    const bool cut = s->mapped && mapped_inputs::changed_at(s->data.data());
    if (s->next >= s->data.size() || cut) {
      WARNMS(d, JWRN_JPEG_EOF);
      s->mgr.next_input_byte = kEoi;
      s->mgr.bytes_in_buffer = 2;
      return TRUE;
    }
    // The previous window has been read; libjpeg never goes back to it.
    if (s->mapped && s->next >= kSourceWindow)
      release_mapped(s->data, s->next - kSourceWindow, s->next);
    const size_t n = std::min(kSourceWindow, s->data.size() - s->next);
    s->mgr.next_input_byte = s->data.data() + s->next;
    s->mgr.bytes_in_buffer = n;
    s->next += n;
    return TRUE;
  }
  static void skip(j_decompress_ptr d, long bytes) {
    if (bytes <= 0) return;
    jpeg_source_mgr* m = d->src;
    auto left = static_cast<size_t>(bytes);
    while (left > m->bytes_in_buffer) {
      left -= m->bytes_in_buffer;
      m->bytes_in_buffer = 0;
      fill(d);
    }
    m->next_input_byte += left;
    m->bytes_in_buffer -= left;
  }

  void attach(j_decompress_ptr d) {
    mgr.init_source = init;
    mgr.fill_input_buffer = fill;
    mgr.skip_input_data = skip;
    mgr.resync_to_restart = jpeg_resync_to_restart;
    mgr.term_source = term;
    mgr.next_input_byte = nullptr;
    mgr.bytes_in_buffer = 0;
    d->src = &mgr;
  }
};

}  // namespace

namespace {

// The APP1 and APP2 segments, taken as they stream by: the first EXIF and the first XMP block and
// the ICC profile's chunks are kept, every other segment is skipped unread. (Saving every segment
// would let a file of thousands of them hold gigabytes before its first pixel.) The chunks of
// the profile are checked as libjpeg checks them: one count throughout, each number once.
struct AppSegments {
  static constexpr char kExif[] = "Exif\0\0";
  static constexpr size_t kExifLength = 6;
  static constexpr char kXmp[] = "http://ns.adobe.com/xap/1.0/\0";
  static constexpr size_t kXmpLength = 29;
  static constexpr char kIcc[] = "ICC_PROFILE\0";
  static constexpr size_t kIccLength = 12;

  std::vector<uint8_t> exif, xmp;         // without their signature
  std::vector<std::vector<uint8_t>> icc;  // chunk n - 1 (data only), as many as the count says
  bool icc_bad = false;

  // Where a segment that starts with head[0, n) goes, after its first `drop` bytes (its
  // signature); nullptr to skip it.
  std::vector<uint8_t>* keep(int marker, const uint8_t* head, size_t n, size_t& drop) {
    auto is = [&](const char* sig, size_t len) {
      return n >= len && std::memcmp(head, sig, len) == 0;
    };
    if (marker == JPEG_APP0 + 1) {
      if (exif.empty() && is(kExif, kExifLength)) return drop = kExifLength, &exif;
      if (xmp.empty() && is(kXmp, kXmpLength)) return drop = kXmpLength, &xmp;
      return nullptr;
    }
    if (icc_bad || n < kIccLength + 2 || !is(kIcc, kIccLength)) return nullptr;
    const unsigned number = head[kIccLength], count = head[kIccLength + 1];
    if (icc.empty()) icc.resize(count);
    if (count == 0 || count != icc.size() || number == 0 || number > count ||
        !icc[number - 1].empty()) {
      icc_bad = true;
      return nullptr;
    }
    drop = kIccLength + 2;
    return &icc[number - 1];
  }

  // The profile, when every chunk came.
  std::vector<uint8_t> profile() const {
    std::vector<uint8_t> out;
    if (icc_bad) return out;
    for (const auto& chunk : icc)
      if (chunk.empty()) return {};
    for (const auto& chunk : icc) out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
  }

  // libjpeg's marker processor for APP1 and APP2 (d->client_data points at the AppSegments). It
  // runs inside the guarded header read: a damaged file jumps out of it, so nothing here owns
  // memory; the vectors belong to the caller.
  static boolean read(j_decompress_ptr d) {
    auto* self = static_cast<AppSegments*>(d->client_data);
    jpeg_source_mgr* src = d->src;
    auto next_byte = [&]() -> uint8_t {
      if (src->bytes_in_buffer == 0) (*src->fill_input_buffer)(d);
      --src->bytes_in_buffer;
      return *src->next_input_byte++;
    };
    const size_t high = next_byte();
    const size_t length = std::max<size_t>((high << 8 | next_byte()), 2) - 2;
    uint8_t head[kXmpLength];
    const size_t n = std::min(length, sizeof head);
    for (size_t i = 0; i < n; ++i) head[i] = next_byte();
    size_t drop = 0;
    std::vector<uint8_t>* into = self->keep(d->unread_marker, head, n, drop);
    if (into && !self->reserve(*into, length - drop)) into = nullptr;
    if (!into) {
      if (length > n) (*src->skip_input_data)(d, static_cast<long>(length - n));
      return TRUE;
    }
    // The head past the signature, then the rest straight from the source's windows.
    uint8_t* out = into->data();
    for (size_t i = drop; i < n; ++i) *out++ = head[i];
    for (size_t left = length - n; left > 0;) {
      if (src->bytes_in_buffer == 0) (*src->fill_input_buffer)(d);
      const size_t take = std::min(left, src->bytes_in_buffer);
      std::memcpy(out, src->next_input_byte, take);
      out += take, left -= take;
      src->next_input_byte += take;
      src->bytes_in_buffer -= take;
    }
    return TRUE;
  }

 private:
  // Sizes the kept segment; false (and a profile given up) when there is no memory for it.
  bool reserve(std::vector<uint8_t>& into, size_t bytes) {
    try {
      into.resize(bytes);
      return true;
    } catch (const std::bad_alloc&) {
      if (&into != &exif && &into != &xmp) icc_bad = true;
      return false;
    }
  }
};

// The first EXIF and XMP blocks, the orientation, and the ICC profile.
void read_metadata(AppSegments& segments, Metadata& meta) {
  meta.exif = std::move(segments.exif);
  meta.xmp = std::move(segments.xmp);
  meta.orientation = exif_orientation(meta.exif);
  meta.icc = segments.profile();
}

// The quantisation grid of each component, for a source whose pixels an encoder can land on
// the same grid again: gray, YCbCr or kept YCCK, not turned by its orientation. Empty otherwise,
// and when a component names a table the file does not hold.
std::vector<JpegGridComponent> source_grid(j_decompress_ptr d, bool keep_cmyk, int orientation) {
  const J_COLOR_SPACE space = d->jpeg_color_space;
  std::vector<JpegGridComponent> grid;
  if (!(space == JCS_GRAYSCALE || space == JCS_YCbCr || (space == JCS_YCCK && keep_cmyk)) ||
      (orientation >= 2 && orientation <= 8)) {
    return grid;
  }
  for (int i = 0; i < d->num_components; ++i) {
    const jpeg_component_info& info = d->comp_info[i];
    // The frame header's table numbers are only checked when decoding starts.
    const int slot = info.quant_tbl_no;
    const JQUANT_TBL* table =
        slot >= 0 && slot < NUM_QUANT_TBLS ? d->quant_tbl_ptrs[slot] : nullptr;
    if (!table) return {};
    JpegGridComponent component;
    component.h_samp = info.h_samp_factor;
    component.v_samp = info.v_samp_factor;
    for (int j = 0; j < 64; ++j) component.quant[static_cast<size_t>(j)] = table->quantval[j];
    grid.push_back(component);
  }
  return grid;
}

// Sets libjpeg's output colour space and returns the picture's pixel format.
PixelFormat choose_output(j_decompress_ptr d, bool cmyk, bool keep_cmyk) {
  if (cmyk) {
    d->out_color_space = JCS_CMYK;
    return keep_cmyk ? PixelFormat::Cmyk : PixelFormat::Rgb;
  }
  if (d->num_components == 1) {
    d->out_color_space = JCS_GRAYSCALE;
    return PixelFormat::Gray;
  }
  d->out_color_space = JCS_RGB;
  return PixelFormat::Rgb;
}

// Reads every row into pic.raster (already made in the oriented size). Rows arrive in libjpeg's
// output layout (4 channels for CMYK); each is converted and oriented as it comes.
Status read_rows(j_decompress_ptr d, ErrorTrap& trap, Picture& pic, bool cmyk) {
  const uint32_t width = d->output_width, height = d->output_height;
  const PixelFormat format = pic.raster.format;
  const size_t in_channels = static_cast<size_t>(d->output_components);
  const size_t out_channels = channels_of(format);
  std::vector<uint8_t> row(width * in_channels);
  OrientedRows put(pic.raster.pixels.data(), width, height, out_channels, pic.meta.orientation);
  Raster one;  // a one-row view for the CMYK -> RGB conversion
  one.width = width;
  one.height = 1;
  one.format = PixelFormat::Cmyk;
  uint8_t* row_ptr = row.data();
  for (uint32_t y = 0; y < height; ++y) {
    if (!guarded(trap, [&] {
          JSAMPROW rows[1] = {row_ptr};
          jpeg_read_scanlines(d, rows, 1);
        }))
      return decode_error(trap);
    if (format == PixelFormat::Rgb && cmyk) {
      one.pixels = row;
      auto rgb = convert_raster(one, PixelFormat::Rgb, pic.cmyk_inverted);
      if (!rgb) return rgb.error();
      put.put(y, rgb->pixels.data());
    } else {
      put.put(y, row_ptr);
    }
  }
  return {};
}

}  // namespace

namespace {

// Walks the markers after SOI as libjpeg reads them, without decoding: `visit(code, at)` sees each
// marker that has a length (at: where its two length bytes start, with both inside `d`) and
// returns false to stop. Stops at EOI or the end. A mapped input is given back as the walk passes
// it, a window at a time.
template <class Visit>
void walk_markers(std::span<const uint8_t> d, bool mapped, Visit visit) {
  const size_t n = d.size();
  size_t pos = 2;  // past SOI
  size_t released = 0;
  auto release_to = [&](size_t to) {
    if (!mapped || to - released < kSourceWindow) return;
    release_mapped(d, released, to);
    released = to;
  };
  // The next FF at or after `from` (n for none), searched a window at a time; n too once a
  // mapped file was cut short under the walk (the rest reads as zeros).
  auto find_ff = [&](size_t from) {
    while (from < n) {
      if (mapped && mapped_inputs::changed_at(d.data())) return n;
      const size_t length = std::min(kSourceWindow, n - from);
      if (const void* ff = std::memchr(d.data() + from, 0xFF, length))
        return static_cast<size_t>(static_cast<const uint8_t*>(ff) - d.data());
      from += length;
      release_to(from);
    }
    return n;
  };
  while (pos < n) {
    release_to(pos);
    // The next marker: an FF (past any fill FFs) and its code. Entropy-coded data after a scan
    // header is passed over by the same search: inside it an FF is followed by 00 (a stuffed
    // byte) or a restart marker, neither of which has a length. So is stray data between
    // markers, which libjpeg skips with a warning.
    pos = find_ff(pos);
    if (pos >= n) break;
    while (pos < n && d[pos] == 0xFF) ++pos;
    if (pos >= n) break;
    const uint8_t code = d[pos++];
    if (code == 0xD9) break;  // EOI
    if (code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD8)) continue;
    if (n - pos < 2 || !visit(code, pos)) break;
    pos += size_t{d[pos]} << 8 | d[pos + 1];
  }
}

}  // namespace

Status check_jpeg_scans(std::span<const uint8_t> d, bool mapped) {
  int scans = 0;
  uint64_t metadata = 0;
  Status status;
  walk_markers(d, mapped, [&](uint8_t code, size_t at) {
    if (code == 0xDA && ++scans > kMaxJpegScans) {
      status = Error{std::string("Failed to decode JPEG: ") + kTooManyScans, kDecodeFailed};
      return false;
    }
    const size_t length = size_t{d[at]} << 8 | d[at + 1];
    if (code >= 0xE0 && code <= 0xEF && (metadata += length) > kMaxJpegMetadataBytes) {
      status = Error{"Failed to decode JPEG: too much metadata", kDecodeFailed};
      return false;
    }
    return true;
  });
  return status;
}

bool read_jpeg_header(std::span<const uint8_t> d, bool mapped, JpegHeader& header) {
  bool found = false;
  walk_markers(d, mapped, [&](uint8_t code, size_t at) {
    if (code == 0xDA) return false;  // a scan before any frame header
    // Start of frame: every SOFn but DHT (C4), JPG (C8) and DAC (CC).
    const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
    if (!frame) return true;
    if (d.size() - at < 8) return false;
    header.height = uint32_t{d[at + 3]} << 8 | d[at + 4];
    header.width = uint32_t{d[at + 5]} << 8 | d[at + 6];
    header.components = d[at + 7];
    found = true;
    return false;
  });
  return found;
}

Result<Picture> decode_jpeg(std::span<const uint8_t> data, bool keep_cmyk, bool mapped) {
  ErrorTrap trap;
  arm(trap);
  WindowSource source;   // outlives the decompressor, which points at it
  AppSegments segments;  // likewise
  source.data = data;
  source.mapped = mapped;
  Decompress dec;
  dec.d.err = &trap.mgr;
  j_decompress_ptr d = &dec.d;
  if (!guarded(trap, [&] {
        jpeg_create_decompress(d);
        dec.created = true;
        d->progress = &trap.progress;
        source.attach(d);
        d->client_data = &segments;
        jpeg_set_marker_processor(d, JPEG_APP0 + 1, AppSegments::read);  // EXIF, XMP
        jpeg_set_marker_processor(d, JPEG_APP0 + 2, AppSegments::read);  // ICC
        jpeg_read_header(d, TRUE);
      }))
    return decode_error(trap);

  if (exceeds_pixel_limit(d->image_width, d->image_height)) return pixel_limit_error();
  // Huffman coding spends at least one bit on each 8 x 8 block, so a file far too short for its
  // dimensions is truncated; refuse it before allocating its pixels. (Arithmetic coding can
  // legitimately go below that.)
  if (!d->arith_code && data.size() * 1024 < uint64_t{d->image_width} * d->image_height)
    return Error{"Failed to decode JPEG: the file is too short for its dimensions", kDecodeFailed};

  Picture pic;
  read_metadata(segments, pic.meta);
  pic.standard_jpeg_tables = is_annex_k(d->quant_tbl_ptrs[0]);
  pic.jpeg_grid = source_grid(d, keep_cmyk, pic.meta.orientation);
  const bool cmyk = d->jpeg_color_space == JCS_CMYK || d->jpeg_color_space == JCS_YCCK;
  const PixelFormat format = choose_output(d, cmyk, keep_cmyk);
  pic.cmyk_inverted = cmyk && d->saw_Adobe_marker;
  if (cmyk && !keep_cmyk && icc_space(pic.meta.icc) == IccSpace::Cmyk) pic.meta.icc.clear();

  if (!guarded(trap, [&] { jpeg_start_decompress(d); })) return decode_error(trap);

  const bool swap = orientation_swaps_axes(pic.meta.orientation);
  const uint32_t width = d->output_width, height = d->output_height;
  auto raster = make_raster(swap ? height : width, swap ? width : height, format);
  if (!raster) return raster.error();
  pic.raster = std::move(*raster);
  if (auto rows = read_rows(d, trap, pic, cmyk); !rows) return rows.error();
  if (!guarded(trap, [&] { jpeg_finish_decompress(d); })) return decode_error(trap);
  return pic;
}

namespace {

J_COLOR_SPACE color_space_of(PixelFormat f) {
  return f == PixelFormat::Gray ? JCS_GRAYSCALE : f == PixelFormat::Cmyk ? JCS_CMYK : JCS_RGB;
}

// Everything a compressor needs before it takes data: size, colour space, tables, sampling,
// Huffman optimisation and (when `own_scans`) our scan script. Runs inside a guard.
void configure(j_compress_ptr c, const Raster& r, const JpegEncodeOptions& o, bool own_scans) {
  const J_COLOR_SPACE space = color_space_of(r.format);
  const int quality = static_cast<int>(o.quality < 1 ? 1 : o.quality > 100 ? 100 : o.quality);
  c->image_width = r.width;
  c->image_height = r.height;
  c->input_components = static_cast<int>(channels_of(r.format));
  c->in_color_space = space;
  jpeg_set_defaults(c);
  // CMYK compresses far better as YCCK; libjpeg writes the Adobe marker that says so.
  if (space == JCS_CMYK) jpeg_set_colorspace(c, JCS_YCCK);
  jpeg_set_quality(c, quality, TRUE);
  if (!o.standard_tables) {
    const int scale = jpeg_quality_scaling(quality);
    for (int t = 0; t < 2; ++t) jpeg_add_quant_table(c, t, kRobidoux, scale, TRUE);
  }
  if (space == JCS_RGB && o.subsampling != ChromaSubsampling::Auto) {
    const int h = o.subsampling == ChromaSubsampling::Yuv444 ? 1 : 2;
    const int v = o.subsampling == ChromaSubsampling::Yuv420 ? 2 : 1;
    c->comp_info[0].h_samp_factor = h;
    c->comp_info[0].v_samp_factor = v;
  }
  c->optimize_coding = TRUE;
  if (o.progressive) {
    if (!own_scans) {
      jpeg_simple_progression(c);
    } else if (space == JCS_RGB) {
      c->scan_info = kColorScans;
      c->num_scans = static_cast<int>(std::size(kColorScans));
    } else if (space == JCS_GRAYSCALE) {
      c->scan_info = kGrayScans;
      c->num_scans = static_cast<int>(std::size(kGrayScans));
    } else {
      jpeg_simple_progression(c);
    }
  }
}

// EXIF, XMP and ICC, after the frame's own markers. Runs inside a guard.
void write_markers(j_compress_ptr c, const JpegEncodeOptions& o) {
  // APP1 holds at most 65533 bytes of payload; a bigger block cannot be stored.
  if (!o.exif.empty() && o.exif.size() + 6 <= 65533) {
    jpeg_write_m_header(c, JPEG_APP0 + 1, static_cast<unsigned>(o.exif.size() + 6));
    for (char ch : {'E', 'x', 'i', 'f', '\0', '\0'}) jpeg_write_m_byte(c, ch);
    for (uint8_t b : o.exif) jpeg_write_m_byte(c, b);
  }
  if (!o.xmp.empty() && o.xmp.size() + 29 <= 65533) {
    jpeg_write_m_header(c, JPEG_APP0 + 1, static_cast<unsigned>(o.xmp.size() + 29));
    for (const char* p = "http://ns.adobe.com/xap/1.0/"; *p; ++p) jpeg_write_m_byte(c, *p);
    jpeg_write_m_byte(c, 0);
    for (uint8_t b : o.xmp) jpeg_write_m_byte(c, b);
  }
  if (!o.icc.empty()) jpeg_write_icc_profile(c, o.icc.data(), static_cast<unsigned>(o.icc.size()));
}

// The quantised coefficients of the whole picture, computed once and coded by every encoder
// that tries a scan script. libjpeg's coefficient arrays belong to a memory manager, so a
// compressor that is configured but never started owns them; it outlives the encoders.
struct Coefficients {
  ErrorTrap trap;
  Compress owner;
  jvirt_barray_ptr arrays[MAX_COMPONENTS] = {};
};

Error encode_error(const ErrorTrap& trap) {
  return Error{std::string("Failed to encode JPEG: ") + trap.message, kEncodeFailed};
}

// The components that land on the source's own grid: the same table at the same resolution.
std::vector<bool> on_source_grid(const JpegFrame& frame, std::span<const JpegGridComponent> grid) {
  std::vector<bool> on(frame.components.size(), false);
  if (grid.size() != frame.components.size()) return on;
  int max_h = 1, max_v = 1, our_h = 1, our_v = 1;
  for (const auto& g : grid) max_h = std::max(max_h, g.h_samp), max_v = std::max(max_v, g.v_samp);
  for (const auto& c : frame.components)
    our_h = std::max(our_h, c.h_samp), our_v = std::max(our_v, c.v_samp);
  for (size_t i = 0; i < on.size(); ++i) {
    const JpegComponent& c = frame.components[i];
    const JpegGridComponent& g = grid[i];
    on[i] = g.quant == c.quant && g.h_samp * our_h == c.h_samp * max_h &&
            g.v_samp * our_v == c.v_samp * max_v;
  }
  return on;
}

void read_components(const jpeg_compress_struct& c, JpegFrame& frame) {
  frame.components.resize(static_cast<size_t>(c.num_components));
  for (int i = 0; i < c.num_components; ++i) {
    const jpeg_component_info& info = c.comp_info[i];
    JpegComponent& comp = frame.components[static_cast<size_t>(i)];
    comp.h_samp = info.h_samp_factor;
    comp.v_samp = info.v_samp_factor;
    comp.dc_table = info.dc_tbl_no;
    comp.ac_table = info.ac_tbl_no;
    const JQUANT_TBL* table = c.quant_tbl_ptrs[info.quant_tbl_no];
    for (int j = 0; j < 64; ++j) comp.quant[static_cast<size_t>(j)] = table->quantval[j];
  }
}

// Computes the coefficients into `k`, under `o` as `used` says: the standard tables are kept
// only where they put the whole frame on the source's own grid. Elsewhere they would round every
// coefficient a second time anyway, and our own tables give more quality for their size.
// Components on the source's grid are rounded, the others trellis-quantised (unless `o` asks
// for rounding).
// `owned`: the caller's raster (the same as `r`) may be consumed: its rows go back to the system
// as they are turned into coefficients.
Status compute_coefficients(const Raster& r, const JpegEncodeOptions& o, Coefficients& k,
                            JpegEncodeOptions& used, Raster* owned) {
  used = o;
  arm(k.trap);
  k.owner.c.err = &k.trap.mgr;
  j_compress_ptr c = &k.owner.c;
  if (!guarded(k.trap, [&] {
        jpeg_create_compress(c);
        k.owner.created = true;
        configure(c, r, o, /*own_scans=*/false);
      }))
    return encode_error(k.trap);

  JpegFrame frame;
  frame.width = r.width;
  frame.height = r.height;
  read_components(*c, frame);
  std::vector<bool> on_grid = on_source_grid(frame, o.source_grid);
  const bool whole = std::find(on_grid.begin(), on_grid.end(), false) == on_grid.end();
  if (o.standard_tables && !o.source_grid.empty() && !whole) {
    used.standard_tables = false;
    if (!guarded(k.trap, [&] { configure(c, r, used, /*own_scans=*/false); }))
      return encode_error(k.trap);
    read_components(*c, frame);
    on_grid = on_source_grid(frame, o.source_grid);
  }
  for (size_t i = 0; i < frame.components.size(); ++i)
    frame.components[i].trellis = o.trellis && !on_grid[i];
  lay_out(frame);
  // libjpeg reads whole MCUs from the arrays, so they are rounded up to them; the blocks past
  // the picture's own are never coded from the arrays.
  std::vector<uint32_t> rows_of;
  for (auto& comp : frame.components) {
    rows_of.push_back(round_up(comp.height_in_blocks, static_cast<uint32_t>(comp.v_samp)));
    comp.rows.resize(rows_of.back());
  }
  const int n = c->num_components;
  if (!guarded(k.trap, [&] {
        for (int i = 0; i < n; ++i) {
          JpegComponent& comp = frame.components[static_cast<size_t>(i)];
          // Not zeroed first: quantize_frame() writes every block the coder reads.
          k.arrays[i] = c->mem->request_virt_barray(
              reinterpret_cast<j_common_ptr>(c), JPOOL_IMAGE, FALSE,
              round_up(comp.width_in_blocks, static_cast<uint32_t>(comp.h_samp)),
              rows_of[static_cast<size_t>(i)], static_cast<JDIMENSION>(comp.v_samp));
        }
        c->mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(c));
        // With no memory limit set the arrays live wholly in memory, so the row pointers stay
        // valid for the owner's lifetime.
        for (int i = 0; i < n; ++i) {
          JpegComponent& comp = frame.components[static_cast<size_t>(i)];
          for (uint32_t y = 0; y < rows_of[static_cast<size_t>(i)]; ++y)
            comp.rows[y] = reinterpret_cast<int16_t*>(c->mem->access_virt_barray(
                reinterpret_cast<j_common_ptr>(c), k.arrays[i], y, 1, TRUE)[0]);
        }
      }))
    return encode_error(k.trap);
  for (auto& comp : frame.components) comp.rows.resize(comp.height_in_blocks);

  if (owned) {
    quantize_frame(r, frame, o.cmyk_inverted,
                   [owned](uint32_t rows) { release_rows(*owned, rows); });
    // The coders need the picture's size only.
    std::vector<uint8_t>().swap(owned->pixels);
  } else {
    quantize_frame(r, frame, o.cmyk_inverted);
  }
  return {};
}

Result<std::vector<uint8_t>> encode_with(const Raster& r, const JpegEncodeOptions& o,
                                         Coefficients& k, bool own_scans) {
  ErrorTrap trap;
  arm(trap);
  Compress enc;
  enc.c.err = &trap.mgr;
  j_compress_ptr c = &enc.c;
  if (!guarded(trap, [&] {
        jpeg_create_compress(c);
        enc.created = true;
        jpeg_mem_dest(c, &enc.out, &enc.out_size);
        configure(c, r, o, own_scans);
        jpeg_write_coefficients(c, k.arrays);
        write_markers(c, o);
        jpeg_finish_compress(c);
      }))
    return encode_error(trap);
  return std::vector<uint8_t>(enc.out, enc.out + enc.out_size);
}

}  // namespace

namespace {

Result<std::vector<uint8_t>> encode(const Raster& r, const JpegEncodeOptions& o, Raster* owned) {
  if (r.format != PixelFormat::Gray && r.format != PixelFormat::Rgb &&
      r.format != PixelFormat::Cmyk)
    return Error{"JPEG cannot store an alpha channel", kEncodeFailed};
  if (r.width > JPEG_MAX_DIMENSION || r.height > JPEG_MAX_DIMENSION)
    return Error{"Failed to encode JPEG: image is wider or taller than 65500 pixels",
                 kEncodeFailed};
  if (r.width == 0 || r.height == 0)
    return Error{"Failed to encode JPEG: empty image", kEncodeFailed};

  Coefficients k;
  JpegEncodeOptions used;
  if (auto s = compute_coefficients(r, o, k, used, owned); !s) return s.error();
  const bool scripted = r.format == PixelFormat::Rgb || r.format == PixelFormat::Gray;
  if (!o.progressive || !scripted) return encode_with(r, used, k, /*own_scans=*/true);
  // Neither scan script wins on every picture; the coefficients are the same, so both are coded
  // (at once: the encoders only read the arrays) and the smaller file is kept.
  std::optional<Result<std::vector<uint8_t>>> second;
  auto code_second = [&] {
    try {
      second = encode_with(r, used, k, /*own_scans=*/false);
    } catch (const std::exception& e) {
      second = Error{std::string("Failed to encode JPEG: ") + e.what(), kEncodeFailed};
    }
  };
  std::thread other;
  try {
    other = std::thread(code_second);
  } catch (const std::system_error&) {
    code_second();  // no thread to be had: one after the other
  }
  struct Joined {  // also when the first encoder throws
    std::thread& t;
    ~Joined() {
      if (t.joinable()) t.join();
    }
  } joined{other};
  auto first = encode_with(r, used, k, /*own_scans=*/true);
  if (other.joinable()) other.join();
  if (first && *second && (*second)->size() < first->size()) return std::move(*second);
  return first;
}

}  // namespace

Result<std::vector<uint8_t>> encode_jpeg(const Raster& r, const JpegEncodeOptions& o) {
  return encode(r, o, nullptr);
}

Result<std::vector<uint8_t>> encode_jpeg(Raster&& r, const JpegEncodeOptions& o) {
  return encode(r, o, &r);
}

}  // namespace optimizer
