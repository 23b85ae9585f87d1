#include "imagelib/image_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "handles/glib.h"
#include "text/ascii.h"

namespace imagelib {

namespace {

using SourcePtr = handles::GObjectPtr<VipsSource>;
using RegionPtr = handles::GObjectPtr<VipsRegion>;

// libvips keeps its error text in one buffer for the whole process: with several calls running
// at once, a failing call could take another job's text from it, or find its own cleared by
// another call. Each operation therefore collects, for itself, the errors that libvips raises on
// the operation's own thread, through the error entry point defined below. A failure takes that
// text, and nothing another thread raised.
thread_local std::string* t_errors = nullptr;  // the current operation's errors on this thread
thread_local int t_frozen = 0;                 // vips_error_freeze() depth on this thread

class ErrorCapture {
 public:
  ErrorCapture() : outer_(std::exchange(t_errors, &text_)) {}
  ~ErrorCapture() { t_errors = outer_; }
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

 private:
  std::string text_;
  std::string* outer_;
};

std::string take_error() {
  std::string out = t_errors ? std::exchange(*t_errors, {}) : std::string();
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out.empty() ? "libvips operation failed" : out;
}

std::unexpected<std::string> failure() { return std::unexpected<std::string>(take_error()); }

template <class F>
F next_definition(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

void drop_vips_warning(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

Status start() {
  static std::once_flag once;
  static std::string error;
  std::call_once(once, [] {
    ErrorCapture errors;
    if (vips_init("vorthanex") != 0) {
      error = "libvips failed to start: " + take_error();
      return;
    }
    // The operation cache would hand back an earlier load of a path whose file has since
    // been replaced; every call here opens its file afresh.
    vips_cache_set_max(0);
    // Loaders warn on stderr about damage they then report as an error anyway.
    g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, drop_vips_warning, nullptr);
  });
  if (!error.empty()) return std::unexpected<std::string>(error);
  return {};
}

enum class Format { Jpeg, Png, WebP, Gif, Tiff };

std::optional<Format> format_of(const std::filesystem::path& name) {
  std::string ext = name.extension().string();
  if (ext.empty()) return std::nullopt;
  ext.erase(0, 1);
  ext = framework::ascii_lower(ext);
  if (ext == "jpg" || ext == "jpeg" || ext == "jpe") return Format::Jpeg;
  if (ext == "png") return Format::Png;
  if (ext == "webp") return Format::WebP;
  if (ext == "gif") return Format::Gif;
  if (ext == "tif" || ext == "tiff") return Format::Tiff;
  return std::nullopt;
}

std::string unknown_format(const std::filesystem::path& name) {
  return "\"" + name.string() + "\" is not a known image file format";
}

// Sequential access: the pixels are read top to bottom once, by decode(). Failing on errors
// (which include truncation) instead of libvips's default of filling in what is missing.
int load_from(Format format, VipsSource* source, VipsImage** out) {
  switch (format) {
    case Format::Jpeg:
      return vips_jpegload_source(source, out, "fail_on", VIPS_FAIL_ON_ERROR, "access",
                                  VIPS_ACCESS_SEQUENTIAL, nullptr);
    case Format::Png:
      return vips_pngload_source(source, out, "fail_on", VIPS_FAIL_ON_ERROR, "access",
                                 VIPS_ACCESS_SEQUENTIAL, nullptr);
    case Format::WebP:
      return vips_webpload_source(source, out, "fail_on", VIPS_FAIL_ON_ERROR, "access",
                                  VIPS_ACCESS_SEQUENTIAL, nullptr);
    case Format::Gif:
      return vips_gifload_source(source, out, "fail_on", VIPS_FAIL_ON_ERROR, "access",
                                 VIPS_ACCESS_SEQUENTIAL, nullptr);
    case Format::Tiff:
      return vips_tiffload_source(source, out, "fail_on", VIPS_FAIL_ON_ERROR, "access",
                                  VIPS_ACCESS_SEQUENTIAL, nullptr);
  }
  return -1;
}

// libvips 8.14 aborts the process (a failed assertion in its source reader) when a WebP or GIF
// loader is given an empty file, so only non-empty regular files reach it.
Result<SourcePtr> source_for(int fd, const std::filesystem::path& name) {
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    return std::unexpected("\"" + name.string() + "\": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode))
    return std::unexpected("\"" + name.string() + "\": " + std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) return std::unexpected("\"" + name.string() + "\": not a regular file");
  if (st.st_size == 0) return std::unexpected("\"" + name.string() + "\": the file is empty");
  SourcePtr source(vips_source_new_from_descriptor(fd));  // takes its own duplicate of fd
  if (!source) return failure();
  return source;
}

Result<Image> load_source(VipsSource* source, Format format) {
  VipsImage* out = nullptr;
  if (load_from(format, source, &out) != 0) return failure();
  return Image(Image::Handle(out));
}

Image::Handle wrap(VipsImage* image) { return Image::Handle(image); }

Image::Handle ref(VipsImage* image) {
  g_object_ref(image);
  return Image::Handle(image);
}

}  // namespace

void Image::unref(_VipsImage* image) noexcept { g_object_unref(image); }

Image::Image(Handle handle) : handle_(std::move(handle)) {}

Dimensions Image::dimensions() const {
  auto w = static_cast<std::uint32_t>(handle_->Xsize);
  auto h = static_cast<std::uint32_t>(handle_->Ysize);
  // decode() removes the orientation once it has turned the pixels, so this swaps only for an
  // image still as loaded.
  if (vips_image_get_orientation_swap(handle_.get())) std::swap(w, h);
  return {w, h};
}

bool Image::has_alpha() const { return vips_image_hasalpha(handle_.get()) != 0; }

Result<Image> load(const std::filesystem::path& path) {
  if (auto s = start(); !s) return std::unexpected(s.error());
  ErrorCapture errors;
  auto format = format_of(path);
  if (!format) return std::unexpected(unknown_format(path));
  // O_NONBLOCK: opening a named pipe must not wait for a writer; source_for then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return std::unexpected("unable to open \"" + path.string() + "\": " + std::strerror(errno));
  auto source = source_for(fd, path);
  ::close(fd);
  if (!source) return std::unexpected(source.error());
  return load_source(source->get(), *format);
}

Result<Image> decode(const Image& loaded) {
  ErrorCapture errors;
  VipsImage* in = loaded.get();
  // libvips's own whole-image writers run on a thread pool that, for small images, can lose a
  // loader's failure and report success with missing rows. Pulling the rows through a region on
  // this thread reports every decoder failure.
  auto memory = wrap(vips_image_new_memory());
  if (vips_image_pipelinev(memory.get(), VIPS_DEMAND_STYLE_THINSTRIP, in, nullptr) != 0)
    return failure();
  RegionPtr region(vips_region_new(in));
  if (!region) return failure();
  const auto line_bytes = static_cast<std::size_t>(VIPS_IMAGE_SIZEOF_LINE(in));
  const int rows = static_cast<int>(
      std::clamp<std::size_t>((8u << 20) / std::max<std::size_t>(line_bytes, 1), 1, 256));
  for (int y = 0; y < in->Ysize; y += rows) {
    VipsRect strip{0, y, in->Xsize, std::min(rows, in->Ysize - y)};
    if (vips_region_prepare(region.get(), &strip) != 0) return failure();
    for (int row = y; row < y + strip.height; ++row) {
      if (vips_image_write_line(memory.get(), row, VIPS_REGION_ADDR(region.get(), 0, row)) != 0)
        return failure();
    }
  }
  VipsImage* upright = nullptr;
  if (vips_autorot(memory.get(), &upright, nullptr) != 0) return failure();
  return Image(wrap(upright));
}

Result<Image> open(const std::filesystem::path& path) {
  auto loaded = load(path);
  if (!loaded) return loaded;
  return decode(*loaded);
}

namespace {

// Reductions up to this factor are one exact Lanczos3 reduce; larger ones shrink first.
constexpr double kMaxExactReduce = 64;
constexpr double kAfterShrink = 8;

// The whole-pixel box shrink that leaves at least kAfterShrink times `to` of `from` pixels, or 1
// when the reduction is small enough for the reduce alone.
int box_shrink_factor(int from, std::uint32_t to) {
  const double factor = static_cast<double>(from) / to;
  if (factor <= kMaxExactReduce) return 1;
  return static_cast<int>(factor / kAfterShrink);
}

}  // namespace

Result<Image> resize_exact(const Image& image, std::uint32_t width, std::uint32_t height) {
  if (auto s = start(); !s) return std::unexpected(s.error());
  ErrorCapture errors;
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
    return std::unexpected<std::string>(
        "resize: width and height must be between 1 and 2147483647");
  }
  VipsImage* in = image.get();
  const bool alpha = image.has_alpha();
  auto current = ref(in);
  VipsImage* next = nullptr;
  if (alpha) {
    if (vips_premultiply(current.get(), &next, nullptr) != 0) return failure();
    current = wrap(next);
  }
  // libvips 8.14 refuses a Lanczos3 reduce by a factor of about 334 or more. A reduction beyond
  // kMaxExactReduce first box-averages whole blocks of pixels, down to kAfterShrink times the
  // target, so that the Lanczos3 reduce below still has real pixels to weigh.
  const int hshrink = box_shrink_factor(in->Xsize, width);
  const int vshrink = box_shrink_factor(in->Ysize, height);
  if (hshrink > 1) {
    if (vips_shrinkh(current.get(), &next, hshrink, "ceil", TRUE, nullptr) != 0) return failure();
    current = wrap(next);
  }
  if (vshrink > 1) {
    if (vips_shrinkv(current.get(), &next, vshrink, "ceil", TRUE, nullptr) != 0) return failure();
    current = wrap(next);
  }
  // gap 0: Lanczos3 over the whole (remaining) reduction, without libvips's own pre-shrink.
  if (vips_resize(current.get(), &next, static_cast<double>(width) / current->Xsize, "vscale",
                  static_cast<double>(height) / current->Ysize, "kernel", VIPS_KERNEL_LANCZOS3,
                  "gap", 0.0, nullptr) != 0) {
    return failure();
  }
  current = wrap(next);
  if (alpha) {
    if (vips_unpremultiply(current.get(), &next, nullptr) != 0) return failure();
    current = wrap(next);
    if (vips_cast(current.get(), &next, in->BandFmt, nullptr) != 0) return failure();
    current = wrap(next);
  }
  if (current->Xsize != static_cast<int>(width) || current->Ysize != static_cast<int>(height)) {
    return std::unexpected<std::string>("resize: got " + std::to_string(current->Xsize) + "x" +
                                        std::to_string(current->Ysize) + " instead of " +
                                        std::to_string(width) + "x" + std::to_string(height));
  }
  return Image(std::move(current));
}

namespace {

void* collect_field(VipsImage*, const char* name, GValue*, void* names) {
  static_cast<std::vector<std::string>*>(names)->emplace_back(name);
  return nullptr;
}

// A copy that carries the ICC profile and nothing else of the source's metadata. The orientation
// above all must go: the pixels are already upright, and a reader that found the tag would turn
// them a second time.
Result<Image::Handle> without_metadata(VipsImage* in) {
  VipsImage* copy = nullptr;
  if (vips_copy(in, &copy, nullptr) != 0) return failure();
  auto out = wrap(copy);
  std::vector<std::string> names;
  vips_image_map(out.get(), collect_field, &names);
  for (const auto& name : names) {
    if (name != VIPS_META_ICC_NAME) vips_image_remove(out.get(), name.c_str());
  }
  return out;
}

}  // namespace

Status save(const Image& image, const std::filesystem::path& path) {
  if (auto s = start(); !s) return s;
  ErrorCapture errors;
  if (format_of(path) != Format::Png) {
    return std::unexpected<std::string>("\"" + path.string() +
                                        "\" is not a file format that can be saved");
  }
  auto current = ref(image.get());
  if (vips_image_get_interpretation(current.get()) == VIPS_INTERPRETATION_CMYK) {
    // PNG has no CMYK; converting here, through the embedded profile, also replaces that
    // profile with sRGB, which then describes the pixels written.
    VipsImage* rgb = nullptr;
    if (vips_icc_transform(current.get(), &rgb, "srgb", "embedded", TRUE, "input_profile", "cmyk",
                           nullptr) != 0) {
      return failure();
    }
    current = wrap(rgb);
  }
  auto plain = without_metadata(current.get());
  if (!plain) return std::unexpected(plain.error());
  // A working file, read back once: speed matters more than size.
  if (vips_pngsave(plain->get(), path.c_str(), "compression", 1, nullptr) != 0) return failure();
  return {};
}

Result<Dimensions> read_dimensions(int fd, const std::filesystem::path& name) {
  if (auto s = start(); !s) return std::unexpected(s.error());
  ErrorCapture errors;
  auto format = format_of(name);
  if (!format) return std::unexpected(unknown_format(name));
  auto source = source_for(fd, name);
  if (!source) return std::unexpected(source.error());
  auto header = load_source(source->get(), *format);
  if (!header) return std::unexpected(header.error());
  return header->dimensions();
}

}  // namespace imagelib

// libvips's error entry points, defined here in front of libvips's own (which libvips calls
// through its dynamic symbol table, so these are the ones it reaches): every error libvips raises
// passes through vips_verror. The text is kept for the operation running on this thread, unless
// libvips has frozen errors there (it does so around attempts that are expected to fail), and is
// then handed on to libvips, whose buffer stays as it would be without this.
extern "C" {

void vips_verror(const char* domain, const char* format, va_list ap) {
  using Verror = void (*)(const char*, const char*, va_list);
  static const auto next = imagelib::next_definition<Verror>("vips_verror");
  if (imagelib::t_errors != nullptr && imagelib::t_frozen == 0) {
    va_list copy;
    va_copy(copy, ap);
    handles::GCharPtr text(g_strdup_vprintf(format, copy));
    va_end(copy);
    if (domain) imagelib::t_errors->append(domain).append(": ");
    imagelib::t_errors->append(text ? text.get() : "").append("\n");
  }
  if (next) next(domain, format, ap);
}

void vips_error_freeze() {
  static const auto next = imagelib::next_definition<void (*)()>("vips_error_freeze");
  ++imagelib::t_frozen;
  if (next) next();
}

void vips_error_thaw() {
  static const auto next = imagelib::next_definition<void (*)()>("vips_error_thaw");
  if (imagelib::t_frozen > 0) --imagelib::t_frozen;
  if (next) next();
}

}  // extern "C"
