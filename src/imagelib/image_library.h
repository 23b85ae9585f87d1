#pragma once
// The image library: opens an image with the decoder of its file extension, resizes it to exact
// dimensions with the Lanczos3 kernel, saves it as PNG, and reads an image's dimensions from its
// header. Built on libvips; no libvips type appears here.
//
// Decoding is strict: a truncated or damaged file fails in decode() (and so in open()), never
// later in save(). Dimensions are always as the image displays: an EXIF orientation is applied
// to the pixels on decode, and the header dimensions swap for the rotating orientations (5-8).
//
// Failures are libvips's own text for that call, without its trailing newline: what libvips
// raised on the calling thread during the call, and nothing of an earlier call or of a call on
// another thread (libvips keeps one error buffer for the whole process, so this library collects
// each call's errors itself by defining libvips's error entry point, vips_verror). Thread-safe:
// calls on different images may run at once, each with its own error text; one Image may be
// read by several threads.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "handles/free_with.h"

struct _VipsImage;

namespace imagelib {

template <class T>
using Result = std::expected<T, std::string>;
using Status = Result<void>;

struct Dimensions {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Dimensions&, const Dimensions&) = default;
};

class Image {
 public:
  static void unref(_VipsImage* image) noexcept;
  using Handle = std::unique_ptr<_VipsImage, handles::FreeWith<unref>>;

  explicit Image(Handle handle);
  // Width and height as displayed.
  Dimensions dimensions() const;
  bool has_alpha() const;
  _VipsImage* get() const { return handle_.get(); }

 private:
  Handle handle_;
};

// Reads the header of the file (decoder chosen by the extension of `path`, any case: jpg, jpeg,
// jpe, png, webp, gif, tif, tiff). No pixels are decoded yet, so this is cheap for any size: check
// dimensions() against a memory limit before decode(). Animations and multi-page files give
// their first frame or page.
Result<Image> load(const std::filesystem::path& path);

// Decodes every pixel of a loaded image into memory, on the calling thread, and turns it upright.
// A truncated or damaged file fails here. Once per loaded image: the pixels are read in one pass.
Result<Image> decode(const Image& loaded);

// load() then decode().
Result<Image> open(const std::filesystem::path& path);

// Resizes to exactly width x height (both > 0) with Lanczos3, ignoring the aspect ratio. A
// reduction by more than 64 in a direction first averages whole blocks of pixels (a box shrink)
// down to 8 to 16 times the target, as one Lanczos3 reduce cannot go that far. Alpha is
// premultiplied during the resize so transparent pixels do not bleed into their neighbours. Lazy:
// the work happens when the result is saved.
Result<Image> resize_exact(const Image& image, std::uint32_t width, std::uint32_t height);

// Writes the image with the encoder of the path's extension; only .png is offered. The ICC
// profile is kept, all other metadata (EXIF, XMP, comments) dropped; CMYK is turned into sRGB.
// A failed save may leave a partial file behind.
Status save(const Image& image, const std::filesystem::path& path);

// Reads width and height from the header of an open file, without decoding pixels. `name`
// supplies the extension that picks the format (as for load()) and nothing else. The caller
// keeps ownership of `fd`.
Result<Dimensions> read_dimensions(int fd, const std::filesystem::path& name);

}  // namespace imagelib
