/*
 * Decodes and encodes WebP through libwebp. Still pictures decode straight into a Raster's buffer.
 * Animations go through decode_frames, which checks the pixel limit from the headers before
 * libwebp allocates a canvas, then hands each composited RGBA canvas to a FrameSink. encode_webp
 * imports a raster, optionally through the banded multi-threaded sharp YUV conversion, and encodes
 * it into memory, retrying once with cheaper mode coding when the first partition overflows;
 * add_chunks then muxes the ICC, EXIF and XMP chunks in. WebPAnimationWriter is a FrameSink whose
 * begin, frame and finish must be called in that order, and it shares setup_config with the still
 * encoder.
 */
#include "optimizer/webp_codec.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "handles/free_with.h"
#include "optimizer/pixel_limit.h"

namespace optimizer {

namespace {

using Demuxer = std::unique_ptr<WebPDemuxer, handles::FreeWith<WebPDemuxDelete>>;
using AnimDecoder = std::unique_ptr<WebPAnimDecoder, handles::FreeWith<WebPAnimDecoderDelete>>;
using AnimEncoder = std::unique_ptr<WebPAnimEncoder, handles::FreeWith<WebPAnimEncoderDelete>>;
using Mux = std::unique_ptr<WebPMux, handles::FreeWith<WebPMuxDelete>>;

// WebPPicture and WebPMemoryWriter own buffers that need their own release calls.
struct OwnedWebPPicture {
  // Holds the planes libwebp allocates on import or WebPPictureAlloc, so the destructor frees them
  // even when an encode fails partway.
  WebPPicture pic;
  // False when WebPPictureInit fails, which libwebp reports on a library version mismatch; callers
  // check it before touching pic.
  bool ready = false;
  OwnedWebPPicture() { ready = WebPPictureInit(&pic) != 0; }
  ~OwnedWebPPicture() { WebPPictureFree(&pic); }
};
// Growable output buffer that WebPMemoryWrite appends to, cleared on scope exit.
struct MemoryWriter {
  WebPMemoryWriter w;
  MemoryWriter() { WebPMemoryWriterInit(&w); }
  ~MemoryWriter() { WebPMemoryWriterClear(&w); }
};
// Receives assembled mux or animation output; WebPDataClear releases it after the bytes have been
// copied into a vector.
struct OwnedData {
  WebPData d;
  OwnedData() { WebPDataInit(&d); }
  ~OwnedData() { WebPDataClear(&d); }
};

Error decode_error(const char* what) {
  return Error{std::string("Failed to decode WebP: ") + what, kDecodeFailed};
}
Error encode_error(const std::string& what) {
  return Error{"Failed to encode WebP: " + what, kEncodeFailed};
}

// The two out-of-memory codes share one message, as do the two partition overflows; any other code
// gets the generic text.
const char* encoding_error_text(WebPEncodingError e) {
  switch (e) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return "not enough memory";
    case VP8_ENC_ERROR_BAD_DIMENSION:
      return "image is wider or taller than 16383 pixels";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
      return "partition too big";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
      return "file too big";
    default:
      return "encoder error";
  }
}

// Copies the first chunk of each id (index 1) into meta. Data the demuxer cannot parse leaves meta
// untouched instead of failing. Each iterator is released only after its bytes have been copied
// out, since the chunk points into data.
void read_chunks(std::span<const uint8_t> data, Metadata& meta) {
  WebPData wd{data.data(), data.size()};
  Demuxer demux(WebPDemux(&wd));
  if (!demux) return;
  WebPChunkIterator it;
  if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &it)) {
    meta.icc.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
    WebPDemuxReleaseChunkIterator(&it);
  }
  if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &it)) {
    meta.exif = strip_exif_prefix({it.chunk.bytes, it.chunk.size});
    // Parsed from the stripped bytes, so decode_webp can later orient the raster by it.
    meta.orientation = exif_orientation(meta.exif);
    WebPDemuxReleaseChunkIterator(&it);
  }
  if (WebPDemuxGetChunk(demux.get(), "XMP ", 1, &it)) {
    meta.xmp.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
    WebPDemuxReleaseChunkIterator(&it);
  }
}

// Method 4, libwebp's default: method 6 gains 1.5 % at equal SSIM for half as much time again,
// and the search for the deblocking strength (autofilter) 1 % for 3.5 times the time.
void setup_config(WebPConfig& config, const WebPEncodeOptions& o) {
  // quality is unsigned, so only the top needs clamping: 150 becomes 100.
  const float q = static_cast<float>(o.quality > 100 ? 100 : o.quality);
  // The preset resets the tuning fields, so every override below must come after it.
  WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, q);
  config.method = 4;
  config.use_sharp_yuv = o.sharp_yuv ? 1 : 0;
  config.thread_level = 1;
  if (o.lossless) {
    // Level 6 sets its own method and quality, so method 4 above applies to lossy encodes only.
    WebPConfigLosslessPreset(&config, 6);
    // Keeps the RGB values under fully transparent pixels instead of letting the encoder change
    // them.
    config.exact = 1;
  }
}

// libwebp's sharp conversion holds some 11 bytes a pixel of whole-picture buffers and runs on
// one thread. It is done here in bands of rows on a few threads instead, each band converted
// with a margin of rows above and below (which the conversion's iterations reach into) that is
// then dropped. Bands start on even rows, so that their chroma rows are whole.
constexpr uint32_t kBandRows = 128, kBandMargin = 16;

// Converts rows [y0, y0 + kBandRows) into out's planes through a band picture that also spans the
// margins. For example, y0 = 128 imports rows 112..271 but copies back only rows 128..255. Each
// call writes rows of out that no other band writes.
bool convert_band(const Raster& r, WebPPicture& out, uint32_t y0) {
  const uint32_t y1 = std::min(r.height, y0 + kBandRows);
  // The first band has no rows above it, so its top margin is clipped to zero.
  const uint32_t top = y0 > kBandMargin ? y0 - kBandMargin : 0;
  const uint32_t bottom = std::min(r.height, y1 + kBandMargin);
  OwnedWebPPicture band;
  if (!band.ready) return false;
  band.pic.use_argb = 1;
  band.pic.width = static_cast<int>(r.width);
  // The last band may be short: with height 300, the band at 256 imports rows 240..299, which is
  // 60 rows.
  band.pic.height = static_cast<int>(bottom - top);
  const int stride = static_cast<int>(r.stride());
  const bool alpha = r.format == PixelFormat::Rgba;
  if (!(alpha ? WebPPictureImportRGBA(&band.pic, r.row(top), stride)
              : WebPPictureImportRGB(&band.pic, r.row(top), stride)) ||
      !WebPPictureSharpARGBToYUVA(&band.pic))
    return false;
  // Offset of row y0 inside the band picture: 16 for a full margin, or y0 itself when clipped (0
  // for the first band).
  const uint32_t skip = y0 - top;
  for (uint32_t y = y0; y < y1; ++y) {
    std::memcpy(out.y + size_t{y} * out.y_stride,
                band.pic.y + size_t{y - y0 + skip} * band.pic.y_stride, r.width);
    if (alpha)
      std::memcpy(out.a + size_t{y} * out.a_stride,
                  band.pic.a + size_t{y - y0 + skip} * band.pic.a_stride, r.width);
  }
  // Chroma is half the width, rounded up: width 101 gives 51 samples a row.
  const size_t uv_width = (r.width + 1) / 2;
  // Covers chroma rows y0/2 up to (y1+1)/2, so an odd final height keeps its last half row. For
  // example, y0 = 128 and y1 = 256 copy chroma rows 64..127, starting from band chroma row 8.
  for (uint32_t y = y0 / 2; y < (y1 + 1) / 2; ++y) {
    // skip is 16 or 0, both even, so skip / 2 is the exact chroma offset.
    const size_t from = y - y0 / 2 + skip / 2;
    std::memcpy(out.u + size_t{y} * out.uv_stride, band.pic.u + from * band.pic.uv_stride,
                uv_width);
    std::memcpy(out.v + size_t{y} * out.uv_stride, band.pic.v + from * band.pic.uv_stride,
                uv_width);
  }
  return true;
}

// Fills `out` (YUV 4:2:0, with alpha for Rgba) from the raster.
bool sharp_yuv(const Raster& r, WebPPicture& out) {
  out.use_argb = 0;
  out.colorspace = r.format == PixelFormat::Rgba ? WEBP_YUV420A : WEBP_YUV420;
  if (!WebPPictureAlloc(&out)) return false;
  // Rounds up: height 300 gives 3 bands, the last of 44 rows.
  const uint32_t bands = (r.height + kBandRows - 1) / kBandRows;
  std::atomic<uint32_t> next{0};
  std::atomic<bool> ok{true};
  // Each worker claims the next band index atomically until all are taken or a band has failed; a
  // failure stops new claims, but bands already running finish.
  auto work = [&] {
    for (uint32_t b; ok && (b = next++) < bands;)
      if (!convert_band(r, out, b * kBandRows)) ok = false;
  };
  // At most one thread per band, counting the caller. One band gives 0 helpers; 8 bands on 16
  // cores give 7, capped to 3 below, so at most four threads convert.
  const uint32_t helpers = std::min(bands, std::max(1u, std::thread::hardware_concurrency())) - 1;
  std::vector<std::thread> threads;
  for (uint32_t i = 0; i < std::min(helpers, 3u); ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer helpers
    }
  }
  // The caller converts bands too, then joins every helper before ok is read or out is used.
  work();
  for (auto& t : threads) t.join();
  return ok;
}

// Lossy pictures past this size are encoded in libwebp's low-memory mode, which does not keep
// every macroblock's tokens for its last passes but codes them again: on noise at quality 100,
// 9 bytes a pixel instead of 28, in no more time.
constexpr uint64_t kLowMemoryPixels = 4'000'000;

// Adds ICC / EXIF / XMP chunks to an encoded WebP.
Result<std::vector<uint8_t>> add_chunks(std::vector<uint8_t> webp, const WebPEncodeOptions& o) {
  if (o.icc.empty() && o.exif.empty() && o.xmp.empty()) return webp;
  WebPData image{webp.data(), webp.size()};
  Mux mux(WebPMuxCreate(&image, 1));
  if (!mux) return encode_error("cannot add metadata");
  auto set = [&](const char* id, std::span<const uint8_t> bytes) {
    // An empty span adds no chunk, rather than an empty one.
    if (bytes.empty()) return true;
    WebPData d{bytes.data(), bytes.size()};
    return WebPMuxSetChunk(mux.get(), id, &d, 1) == WEBP_MUX_OK;
  };
  if (!set("ICCP", o.icc) || !set("EXIF", o.exif) || !set("XMP ", o.xmp))
    return encode_error("cannot add metadata");
  OwnedData out;
  if (WebPMuxAssemble(mux.get(), &out.d) != WEBP_MUX_OK) return encode_error("cannot assemble");
  return std::vector<uint8_t>(out.d.bytes, out.d.bytes + out.d.size);
}

// Declared here so decode_webp can read an animation's first frame through it.
Status decode_frames(std::span<const uint8_t> data, FrameSink& sink, bool whole);

}  // namespace

// Unparseable input yields empty metadata rather than an error.
Metadata read_webp_metadata(std::span<const uint8_t> data) {
  Metadata m;
  read_chunks(data, m);
  return m;
}

bool webp_is_animated(std::span<const uint8_t> data) {
  WebPBitstreamFeatures f;
  // False both for data libwebp cannot read a header from and for still pictures.
  return WebPGetFeatures(data.data(), data.size(), &f) == VP8_STATUS_OK && f.has_animation;
}

Result<Picture> decode_webp(std::span<const uint8_t> data) {
  WebPBitstreamFeatures f;
  VP8StatusCode st = WebPGetFeatures(data.data(), data.size(), &f);
  // Separates a file cut short from one whose header is malformed.
  if (st == VP8_STATUS_NOT_ENOUGH_DATA) return decode_error("truncated file");
  if (st != VP8_STATUS_OK) return decode_error("bad header");
  // Checked from the header's dimensions before any pixel buffer is allocated.
  if (exceeds_pixel_limit(static_cast<uint32_t>(f.width), static_cast<uint32_t>(f.height)))
    return pixel_limit_error();
  Picture pic;
  read_chunks(data, pic.meta);
  if (f.has_animation) {
    FirstFrameSink first;
    // whole=false counts only the canvas size toward the pixel limit, since just one frame is
    // kept.
    if (auto s = decode_frames(data, first, /*whole=*/false); !s) return s.error();
    if (!first.got()) return decode_error("animation has no frames");
    pic.raster = first.take_raster();
  } else {
    // Rgba only when the bitstream has alpha, so no unused channel is stored.
    auto r = make_raster(static_cast<uint32_t>(f.width), static_cast<uint32_t>(f.height),
                         f.has_alpha ? PixelFormat::Rgba : PixelFormat::Rgb);
    if (!r) return r.error();
    pic.raster = std::move(*r);
    const int stride = static_cast<int>(pic.raster.stride());
    // Decodes straight into the raster's buffer with its stride; libwebp returns null on damaged
    // data or a buffer that is too small.
    uint8_t* ok = f.has_alpha
                      ? WebPDecodeRGBAInto(data.data(), data.size(), pic.raster.pixels.data(),
                                           pic.raster.pixels.size(), stride)
                      : WebPDecodeRGBInto(data.data(), data.size(), pic.raster.pixels.data(),
                                          pic.raster.pixels.size(), stride);
    if (!ok) return decode_error("damaged or truncated image data");
  }
  // Orientation from EXIF is applied after decoding, for stills and first frames alike.
  if (auto s = orient(pic.raster, pic.meta.orientation); !s) return s.error();
  return pic;
}

namespace {

// Every frame into `sink`; `whole`: the whole animation is asked for, so the pixel limit counts
// every frame at the canvas size (checked from the chunk headers before any frame is decoded).
Status decode_frames(std::span<const uint8_t> data, FrameSink& sink, bool whole) {
  WebPData wd{data.data(), data.size()};
  WebPAnimDecoderOptions opts;
  if (!WebPAnimDecoderOptionsInit(&opts)) return decode_error("library mismatch");
  // Canvases come out at 4 bytes a pixel, which the byte count below relies on.
  opts.color_mode = MODE_RGBA;
  opts.use_threads = 0;
  // Check the canvas before the decoder allocates it.
  WebPBitstreamFeatures f;
  if (WebPGetFeatures(data.data(), data.size(), &f) != VP8_STATUS_OK)
    return decode_error("bad header");
  // Rejects an oversized canvas from the header features before the demuxer or the decoder
  // allocates anything.
  if (exceeds_pixel_limit(static_cast<uint32_t>(f.width), static_cast<uint32_t>(f.height)))
    return pixel_limit_error();
  if (whole) {
    Demuxer demux(WebPDemux(&wd));
    if (!demux) return decode_error("damaged or truncated animation");
    // The limit counts canvas times frame count: 100 frames of 1000x1000 count as 100 million
    // pixels.
    const uint32_t frames = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
    if (exceeds_pixel_limit(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH),
                            WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT), frames))
      return pixel_limit_error();
  }
  AnimDecoder dec(WebPAnimDecoderNew(&wd, &opts));
  if (!dec) return decode_error("damaged or truncated animation");
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(dec.get(), &info)) return decode_error("damaged animation");
  // Checked again from the decoder's own view of the canvas, which is the size its allocations
  // use.
  if (exceeds_pixel_limit(info.canvas_width, info.canvas_height)) return pixel_limit_error();
  AnimationInfo ai;
  ai.width = info.canvas_width;
  ai.height = info.canvas_height;
  ai.loop_count = static_cast<int>(info.loop_count);
  // The sink sees the canvas size and loop count before any frame, and may refuse them.
  if (auto s = sink.begin(ai); !s) return s;
  int previous = 0;
  // Every frame is the full composited canvas, so each span has this size: 640x480 gives 1,228,800
  // bytes.
  const size_t bytes = size_t{info.canvas_width} * info.canvas_height * 4;
  while (WebPAnimDecoderHasMoreFrames(dec.get())) {
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(dec.get(), &canvas, &timestamp))
      return decode_error("damaged or truncated frame");
    // The duration is the step between consecutive timestamps. For example, timestamps 100, 250,
    // 250 give 100, 150 and 0, and a timestamp that does not grow gives 0 rather than a negative
    // value.
    const int duration = timestamp > previous ? timestamp - previous : 0;
    previous = timestamp;
    if (auto s = sink.frame({canvas, bytes}, static_cast<uint32_t>(duration)); !s) return s;
    // A sink that needs no more frames ends the loop, so the remaining frames are never decoded.
    if (sink.satisfied()) break;
  }
  // Running out of frames without a sink error counts as success, even with zero frames;
  // decode_webp checks that case itself.
  return {};
}

}  // namespace

// whole=true makes the pixel limit cover every frame, checked from the chunk headers before
// decoding.
Status decode_webp_animation(std::span<const uint8_t> data, FrameSink& sink) {
  return decode_frames(data, sink, /*whole=*/true);
}

Result<std::vector<uint8_t>> encode_webp(const Raster& r, const WebPEncodeOptions& o) {
  if (r.format != PixelFormat::Rgb && r.format != PixelFormat::Rgba)
    return encode_error("needs RGB or RGBA pixels");
  WebPConfig config;
  if (!WebPConfigInit(&config)) return encode_error("library mismatch");
  // low_memory and partitions are set after this, since setup_config leaves them alone.
  setup_config(config, o);
  // Lossless encodes keep libwebp's normal mode. For example, a lossy 2500x1700 picture (4.25
  // million pixels) is encoded in low-memory mode with 8 partitions, while 2000x2000 (exactly 4
  // million) is not.
  const bool large = !o.lossless && uint64_t{r.width} * r.height > kLowMemoryPixels;
  config.low_memory = large;
  // One token partition holds at most 16 MiB, which a large picture's coefficients pass at
  // ordinary qualities; eight partitions cost a few bytes of sizes in the header.
  if (large) config.partitions = 3;
  OwnedWebPPicture p;
  if (!p.ready) return encode_error("library mismatch");
  // Lossless encodes ARGB directly; lossy needs YUV, which the import below or sharp_yuv provides.
  p.pic.use_argb = o.lossless ? 1 : 0;
  p.pic.width = static_cast<int>(r.width);
  p.pic.height = static_cast<int>(r.height);
  // Checked before the import, so an oversized raster fails without allocating planes.
  if (r.width > WEBP_MAX_DIMENSION || r.height > WEBP_MAX_DIMENSION)
    return encode_error(encoding_error_text(VP8_ENC_ERROR_BAD_DIMENSION));
  const int stride = static_cast<int>(r.stride());
  // Banded sharp conversion is used only for lossy encodes with sharp_yuv; otherwise libwebp's
  // RGBA or RGB import converts to YUV itself when use_argb is 0.
  const int imported = !o.lossless && o.sharp_yuv ? sharp_yuv(r, p.pic)
                       : r.format == PixelFormat::Rgba
                           ? WebPPictureImportRGBA(&p.pic, r.pixels.data(), stride)
                           : WebPPictureImportRGB(&p.pic, r.pixels.data(), stride);
  if (!imported) return encode_error("not enough memory");
  // Runs at most twice: normally, then once more after a first-partition overflow. The retry sets
  // partition_limit to 100, so a second overflow ends the loop.
  for (;;) {
    // A fresh writer each pass, so a failed pass's partial output is freed and never appended to.
    MemoryWriter w;
    p.pic.writer = WebPMemoryWrite;
    p.pic.custom_ptr = &w.w;
    if (WebPEncode(&config, &p.pic))
      return add_chunks(std::vector<uint8_t>(w.w.mem, w.w.mem + w.w.size), o);
    // The first partition (every macroblock's modes) is bounded at 512 KiB; libwebp's remedy
    // for a picture with too many macroblocks is to spend fewer bits on their modes.
    if (p.pic.error_code != VP8_ENC_ERROR_PARTITION0_OVERFLOW || config.partition_limit == 100)
      return encode_error(encoding_error_text(p.pic.error_code));
    config.partition_limit = 100;
    config.segments = 1;  // no segment map in the first partition either
    // Reset so that the error code after the retry reflects only the retry.
    p.pic.error_code = VP8_ENC_OK;
  }
}

// options is a copy, but icc, exif and xmp are spans, so the caller's metadata bytes must stay
// alive until finish. timestamp is the start of the next frame, in milliseconds.
struct WebPAnimationWriter::State {
  WebPEncodeOptions options;
  WebPConfig config;
  AnimEncoder enc;
  AnimationInfo info;
  int64_t timestamp = 0;
};

WebPAnimationWriter::WebPAnimationWriter(const WebPEncodeOptions& o)
    : s_(std::make_unique<State>()) {
  s_->options = o;
}

WebPAnimationWriter::~WebPAnimationWriter() = default;

// Must run before frame and finish, because it builds the config and the encoder for this canvas;
// calling it again replaces the encoder.
Status WebPAnimationWriter::begin(const AnimationInfo& info) {
  if (info.width > WEBP_MAX_DIMENSION || info.height > WEBP_MAX_DIMENSION)
    return encode_error(encoding_error_text(VP8_ENC_ERROR_BAD_DIMENSION));
  s_->info = info;
  if (!WebPConfigInit(&s_->config)) return encode_error("library mismatch");
  setup_config(s_->config, s_->options);
  // Animation frames are many: the plain conversion keeps long animations reasonable.
  s_->config.use_sharp_yuv = 0;
  // Uses the same pixel threshold as still encodes, applied to the canvas.
  s_->config.low_memory =
      !s_->options.lossless && uint64_t{info.width} * info.height > kLowMemoryPixels;
  WebPAnimEncoderOptions eo;
  if (!WebPAnimEncoderOptionsInit(&eo)) return encode_error("library mismatch");
  // A negative loop count is stored as 0, which WebP treats as looping forever.
  eo.anim_params.loop_count = info.loop_count < 0 ? 0 : info.loop_count;
  eo.anim_params.bgcolor = 0x00000000;
  s_->enc.reset(
      WebPAnimEncoderNew(static_cast<int>(info.width), static_cast<int>(info.height), &eo));
  if (!s_->enc) return encode_error("cannot start the animation encoder");
  return {};
}

// Expects a full canvas of RGBA with rows packed at width*4. A shorter span is refused before
// import; extra bytes in a longer one are ignored.
Status WebPAnimationWriter::frame(std::span<const uint8_t> rgba, uint32_t duration_ms) {
  OwnedWebPPicture p;
  if (!p.ready) return encode_error("library mismatch");
  p.pic.use_argb = 1;
  p.pic.width = static_cast<int>(s_->info.width);
  p.pic.height = static_cast<int>(s_->info.height);
  if (rgba.size() < size_t{s_->info.width} * s_->info.height * 4)
    return encode_error("short frame");
  if (!WebPPictureImportRGBA(&p.pic, rgba.data(), static_cast<int>(s_->info.width * 4)))
    return encode_error("not enough memory");
  // The frame is stamped with its start time.
  if (!WebPAnimEncoderAdd(s_->enc.get(), &p.pic, static_cast<int>(s_->timestamp), &s_->config))
    return encode_error(WebPAnimEncoderGetError(s_->enc.get()));
  // Timestamps accumulate: durations 100, 100, 50 give starts 0, 100, 200 and an end of 250.
  s_->timestamp += duration_ms;
  return {};
}

Result<std::vector<uint8_t>> WebPAnimationWriter::finish() {
  // Only a successful begin sets enc, so finishing without one is refused.
  if (!s_->enc) return encode_error("no frames");
  // A null frame at the final timestamp marks the end and fixes the last frame's duration.
  if (!WebPAnimEncoderAdd(s_->enc.get(), nullptr, static_cast<int>(s_->timestamp), nullptr))
    return encode_error(WebPAnimEncoderGetError(s_->enc.get()));
  OwnedData out;
  if (!WebPAnimEncoderAssemble(s_->enc.get(), &out.d))
    return encode_error(WebPAnimEncoderGetError(s_->enc.get()));
  return add_chunks(std::vector<uint8_t>(out.d.bytes, out.d.bytes + out.d.size), s_->options);
}

}  // namespace optimizer
