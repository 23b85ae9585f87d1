/*
 * Builds a GIF in memory through giflib: open writes the screen descriptor with an optional padded
 * global table and a loop extension, each add writes one frame, and finish closes the file and
 * hands back the bytes. Everything giflib writes passes through the static write callback into
 * out_, which finds the writer through UserData. An allocation failure there is recorded in
 * failed_write_ instead of thrown. Calls go open, then add once per frame, then finish; the
 * destructor closes a file that finish never took.
 */
#include "optimizer/gif_writer.h"

#include <gif_lib.h>

#include <memory>
#include <new>
#include <string>

#include "handles/free_with.h"
#include "optimizer/gif_lzw.h"

namespace optimizer {

namespace {

using ColorMap = std::unique_ptr<ColorMapObject, handles::FreeWith<GifFreeMapObject>>;

// Pads the palette and copies only its red, green and blue into giflib's colour type; callers
// report a null result as a bad colour table.
ColorMap make_map(std::span<const PaletteColor> palette) {
  auto padded = pad_palette(palette);
  std::vector<GifColorType> colors;
  for (const auto& c : padded) colors.push_back({c.r, c.g, c.b});
  return ColorMap(GifMakeMapObject(static_cast<int>(colors.size()), colors.data()));
}

}  // namespace

std::vector<PaletteColor> pad_palette(std::span<const PaletteColor> palette) {
  std::vector<PaletteColor> p(palette.begin(), palette.end());
  // Starting at 2 makes an empty or one-entry palette still give a two-entry table; 5 colours step
  // 2, 4, 8, then three black entries are appended.
  size_t size = 2;
  while (size < p.size()) size *= 2;
  p.resize(size, PaletteColor{0, 0, 0, 255});
  return p;
}

int palette_bits(size_t entries) {
  // The smallest bit count with 2^bits at least entries, never below 1: 8 entries give 3, 9 give
  // 4, and 0 or 1 give 1.
  int bits = 1;
  while ((size_t{1} << bits) < entries) ++bits;
  return bits;
}

// Each block giflib writes is appended to out_. Returning 0 instead of len tells giflib the write
// came up short, and failed_write_ makes failure and finish name memory as the cause.
int GifWriter::write(GifFileType* gif, const uint8_t* buf, int len) {
  auto* self = static_cast<GifWriter*>(gif->UserData);
  try {
    self->out_.insert(self->out_.end(), buf, buf + len);
  } catch (const std::bad_alloc&) {  // never let an exception into giflib
    self->failed_write_ = true;
    return 0;
  }
  return len;
}

Error GifWriter::failure(const char* what) const {
  std::string text = std::string("Failed to encode GIF: ") + what;
  // A failed write is named ahead of giflib's error code; with neither, the message names only the
  // step.
  if (failed_write_)
    text += ": not enough memory";
  else if (gif_ && gif_->Error)
    text += std::string(": ") + GifErrorString(gif_->Error);
  return Error{text, kEncodeFailed};
}

GifWriter::~GifWriter() {
  if (gif_) {
    int err = 0;
    EGifCloseFile(gif_, &err);
  }
}

Status GifWriter::open(uint32_t width, uint32_t height, std::span<const PaletteColor> global,
                       int background, int loop_count) {
  // GIF stores screen and image sizes in 16-bit fields, so larger sizes are refused before giflib
  // sees them.
  if (width > 65535 || height > 65535)
    return Error{"Failed to encode GIF: image is wider or taller than 65535 pixels", kEncodeFailed};
  int err = 0;
  gif_ = EGifOpen(this, &GifWriter::write, &err);
  if (!gif_) return Error{"Failed to encode GIF: cannot start the writer", kEncodeFailed};
  EGifSetGifVersion(gif_, true);
  ColorMap map;
  if (!global.empty()) {
    // global_ keeps the padded table for add, which falls back on it for frames without a local
    // table and sizes their LZW codes from it.
    global_ = pad_palette(global);
    map = make_map(global_);
    if (!map) return failure("bad colour table");
  }
  if (EGifPutScreenDesc(gif_, static_cast<int>(width), static_cast<int>(height), 8, background,
                        map.get()) == GIF_ERROR)
    return failure("screen descriptor");
  if (loop_count >= 0) {
    // The loop sub-block is id 1, then the count little-endian: 300 gives 1, 44, 1.
    const uint8_t loop[3] = {1, static_cast<uint8_t>(loop_count & 0xFF),
                             static_cast<uint8_t>(loop_count >> 8)};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 3, loop) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif_) == GIF_ERROR)
      return failure("loop extension");
  }
  return {};
}

Status GifWriter::add(GifFrameOut& f) {
  if (f.write_control) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = f.disposal;
    gcb.UserInputFlag = f.user_input;
    gcb.DelayTime = static_cast<int>(f.delay_cs);
    gcb.TransparentColor = f.transparent;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_ERROR)
      return failure("control extension");
  }
  std::vector<PaletteColor> local;
  ColorMap map;
  if (!f.local_palette.empty()) {
    local = pad_palette(f.local_palette);
    map = make_map(local);
    if (!map) return failure("bad colour table");
  } else if (global_.empty()) {
    return failure("frame without a colour table");
  }
  // The table the frame's indices refer to, which sets the code size.
  const auto& table = local.empty() ? global_ : local;
  // giflib 5.2 drops (without freeing) the previous frame's local table when a frame has none.
  if (!map && gif_->Image.ColorMap) {
    GifFreeMapObject(gif_->Image.ColorMap);
    gif_->Image.ColorMap = nullptr;
  }
  if (EGifPutImageDesc(gif_, static_cast<int>(f.left), static_cast<int>(f.top),
                       static_cast<int>(f.width), static_cast<int>(f.height), false,
                       map.get()) == GIF_ERROR)
    return failure("image descriptor");
  // giflib has written the code-size byte: the table's bits, at least 2.
  const int code_size = lzw_code_size(table.size());
  std::vector<uint8_t> data;
  if (f.encoded.empty()) {
    LzwModel model{table, f.transparent, f.wanted, f.canvas, f.threshold};
    data = lzw_encode(f.indices, code_size, model);
  } else {
    data.assign(f.encoded.begin(), f.encoded.end());
  }
  // data is a chain of sub-blocks, each a length byte then that many bytes, ended by a zero
  // length. Each call gets one block starting at its length byte, the first with the code size.
  // The loop also stops at the end of data when there is no terminator.
  size_t at = 0;
  bool first = true;
  while (at < data.size() && data[at] != 0) {
    const int rc =
        first ? EGifPutCode(gif_, code_size, &data[at]) : EGifPutCodeNext(gif_, &data[at]);
    if (rc == GIF_ERROR) return failure("image data");
    first = false;
    at += size_t{data[at]} + 1;
  }
  // A null block makes giflib write the zero-length terminator that ends the image data.
  if (EGifPutCodeNext(gif_, nullptr) == GIF_ERROR) return failure("image data");
  return {};
}

// gif_ is cleared before closing so the destructor never closes it twice, whatever the result.
// failed_write_ is checked after the close because the trailer written there can fail too. The
// message is built here because failure() reads gif_, which is now null.
Result<std::vector<uint8_t>> GifWriter::finish() {
  int err = 0;
  GifFileType* gif = gif_;
  gif_ = nullptr;
  if (EGifCloseFile(gif, &err) == GIF_ERROR || failed_write_)
    return Error{std::string("Failed to encode GIF: ") +
                     (failed_write_ ? "not enough memory" : GifErrorString(err)),
                 kEncodeFailed};
  return std::move(out_);
}

}  // namespace optimizer
