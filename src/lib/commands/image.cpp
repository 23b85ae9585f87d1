#include "lib/commands/image.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "framework/core/errors.h"
#include "imagelib/image_library.h"
#include "lib/domain/ids.h"
#include "lib/fs/data_dir.h"
#include "lib/fs/files.h"
#include "optimizer/format.h"
#include "text/ascii.h"

namespace lib::commands {

using framework::fail;
using framework::Result;

namespace {

Result<std::uint64_t> size_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(framework::io_error_text(errno));
  return static_cast<std::uint64_t>(st.st_size);
}

// Working files are disposable; a failed removal is left to the stale-file sweep.
void remove_quietly(const std::string& path) { ::unlink(path.c_str()); }

// The same text whether the resize or the optimiser refuses the size.
std::string too_large() { return "Compression failed: " + optimizer::pixel_limit_error().text(); }

bool too_large(std::uint64_t width, std::uint64_t height) {
  return optimizer::exceeds_pixel_limit(width, height);
}

// Step 8: the source resized to exactly width x height, saved as the PNG working file.
framework::Status write_resized(const std::string& source, std::uint32_t width,
                                std::uint32_t height, const std::string& working) {
  if (too_large(width, height)) return fail(too_large());
  // libvips sets no limit on a JPEG's scans; ours, checked first, refuses with the same text as
  // when the optimiser decodes the file itself.
  if (auto limited = optimizer::check_decoding_limits(source); !limited)
    return fail("Compression failed: " + limited.error().text());
  auto loaded = imagelib::load(source);
  if (!loaded) return fail("Failed to open image: " + loaded.error());
  // Checked from the header, before the decode allocates the pixels.
  const auto shown = loaded->dimensions();
  if (too_large(shown.width, shown.height)) return fail(too_large());
  auto decoded = imagelib::decode(*loaded);
  if (!decoded) return fail("Failed to open image: " + decoded.error());
  auto resized = imagelib::resize_exact(*decoded, width, height);
  if (!resized) return fail("Failed to save resized: " + resized.error());
  if (auto saved = imagelib::save(*resized, working); !saved) {
    remove_quietly(working);
    return fail("Failed to save resized: " + saved.error());
  }
  return {};
}

}  // namespace

optimizer::OptimizerParams build_params(std::uint8_t quality, std::string_view) {
  optimizer::OptimizerParams p;
  p.jpeg_quality = quality;
  p.jpeg_chroma_subsampling = optimizer::ChromaSubsampling::Auto;
  p.jpeg_progressive = true;
  p.jpeg_lossless = false;
  p.jpeg_keep_icc = true;
  p.png_quality = std::min<std::uint32_t>(quality, 100);
  p.png_optimization_level = 3;
  p.png_force_zopfli = false;
  p.png_lossless = quality >= 100;
  p.gif_quality = quality;
  p.webp_quality = quality;
  p.webp_lossless = false;
  p.tiff_compression = optimizer::TiffCompression::Deflate;
  p.tiff_deflate_level = 6;
  p.keep_metadata = false;
  p.resize_width = 0;
  p.resize_height = 0;
  return p;
}

std::string normalize_ext(std::string_view extension) {
  std::string ext = framework::ascii_lower(extension);
  if (ext == "jpg" || ext == "jpeg") return "jpeg";
  if (ext == "tif" || ext == "tiff") return "tiff";
  return ext;
}

bool needs_conversion(std::string_view source_extension, std::string_view target_extension) {
  return normalize_ext(source_extension) != normalize_ext(target_extension);
}

Result<optimizer::OptimizerFormat> optimizer_format(std::string_view extension) {
  const std::string ext = framework::ascii_lower(extension);
  if (ext == "jpg" || ext == "jpeg") return optimizer::OptimizerFormat::Jpeg;
  if (ext == "png") return optimizer::OptimizerFormat::Png;
  if (ext == "gif") return optimizer::OptimizerFormat::Gif;
  if (ext == "webp") return optimizer::OptimizerFormat::WebP;
  if (ext == "tif" || ext == "tiff") return optimizer::OptimizerFormat::Tiff;
  return fail("Unsupported image format: " + ext);
}

std::uint32_t retry_quality(std::uint8_t quality) {
  const auto q = static_cast<std::uint32_t>(static_cast<float>(quality) * 0.6f);
  return std::clamp<std::uint32_t>(q, 20, 255);
}

namespace {

// One compression's names and the source's facts, fixed before any work starts.
struct ImageJob {
  std::string source;
  // The source's format as an extension: from its content, else its name's ("jpg" for none).
  std::string source_ext;
  std::uint64_t original_size = 0;
  std::string assets;
  std::string id;
  std::string ext;  // the requested extension, lower-cased
  std::string file_name;
  std::string output;
  std::uint8_t quality = 75;

  std::string temporary(std::string_view prefix, std::string_view extension) const {
    return assets + "/" + std::string(prefix) + id + "." + std::string(extension);
  }
  domain::ImageCompressionResult reply(std::uint64_t compressed_size) const {
    return domain::ImageCompressionResult{file_name, output, original_size, compressed_size};
  }
};

// The format of the source's content, named as its extension, or none when its first bytes are
// none of the five (or cannot be read). The optimiser writes a compressed file in the input's
// own format, so whether a job compresses or converts must follow the content: a PNG named
// photo.jpg asked for as "jpg" is converted, and comes out as JPEG.
std::optional<std::string> content_extension(const std::string& source) {
  auto fd = fs::open_for_reading(source);
  if (!fd) return std::nullopt;
  std::uint8_t head[16];
  ssize_t n = 0;
  do {
    n = ::pread(fd->get(), head, sizeof head, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return std::nullopt;
  const auto format = optimizer::detect_format({head, static_cast<std::size_t>(n)});
  if (!format) return std::nullopt;
  switch (*format) {
    case optimizer::OptimizerFormat::Jpeg:
      return "jpg";
    case optimizer::OptimizerFormat::Png:
      return "png";
    case optimizer::OptimizerFormat::Gif:
      return "gif";
    case optimizer::OptimizerFormat::WebP:
      return "webp";
    case optimizer::OptimizerFormat::Tiff:
      return "tiff";
  }
  return std::nullopt;
}

// The source's size. stat follows links: a link whose target is missing counts as missing.
Result<std::uint64_t> source_size(const std::string& source) {
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) return fail("Source image does not exist.");
  if (auto refusal = fs::special_file_refusal(st.st_mode)) return fail(*refusal);
  return static_cast<std::uint64_t>(st.st_size);
}

// The output's size after the requested work: the source (or its exact resize, through a
// temporary PNG that is always removed) compressed in its own format or converted.
Result<std::uint64_t> first_pass(const ImageJob& job,
                                 const std::optional<framework::U32Pair>& dimensions,
                                 const optimizer::OptimizerParams& params) {
  std::optional<std::string> resized;
  if (dimensions && (*dimensions)[0] != 0 && (*dimensions)[1] != 0) {
    const std::string working = job.temporary("tmp_", "png");
    auto made = write_resized(job.source, (*dimensions)[0], (*dimensions)[1], working);
    if (!made) return fail(made.error());
    resized = working;
  }
  const std::string& working = resized ? *resized : job.source;
  const std::string working_ext = resized ? "png" : job.source_ext;

  optimizer::Status done;
  if (needs_conversion(working_ext, job.ext)) {
    auto format = optimizer_format(job.ext);
    if (!format) {
      if (resized) remove_quietly(*resized);
      return fail(format.error());
    }
    done = optimizer::convert(working, job.output, params, *format);
  } else {
    done = optimizer::compress(working, job.output, params);
  }
  if (resized) remove_quietly(*resized);
  if (!done) return fail("Compression failed: " + done.error().text());
  return size_of(job.output);
}

// Same format, not smaller than the source: a retry at a lower quality when it is smaller,
// else a copy of the source.
Result<domain::ImageCompressionResult> same_format_fallback(
    const ImageJob& job, const optimizer::OptimizerParams& params) {
  // A lossless PNG request never ends in a lossy retry: the copy of the source keeps every
  // pixel as asked.
  const bool lossless = params.png_lossless && normalize_ext(job.ext) == "png";
  if (job.quality > 50 && !lossless) {
    const std::string retry = job.temporary("fb_", job.ext);
    const auto retry_params =
        build_params(static_cast<std::uint8_t>(retry_quality(job.quality)), job.ext);
    if (optimizer::compress(job.source, retry, retry_params)) {
      auto retry_size = size_of(retry);
      // A retry that cannot be moved into place is treated as not accepted: the reply must
      // describe the file at its path.
      if (retry_size && *retry_size < job.original_size &&
          std::rename(retry.c_str(), job.output.c_str()) == 0) {
        return job.reply(*retry_size);
      }
    }
    remove_quietly(retry);
  }
  if (auto copied = fs::copy_file(job.source, job.output); !copied) return fail(copied.error());
  return job.reply(job.original_size);
}

// A conversion never falls back to a copy of the source (that would be the wrong format); it
// may take the source compressed in its own format and converted from there instead, when that
// is smaller than the first result (of `first_size` bytes), which stays otherwise.
domain::ImageCompressionResult conversion_fallback(const ImageJob& job, std::uint64_t first_size) {
  const std::string recompressed = job.temporary("tc_", job.source_ext);
  if (!optimizer::compress(job.source, recompressed, build_params(job.quality, job.source_ext))) {
    remove_quietly(recompressed);
    return job.reply(first_size);
  }
  auto format = optimizer_format(job.ext);
  if (!format) {
    remove_quietly(recompressed);
    return job.reply(first_size);
  }
  const std::string alternative = job.temporary("alt_", job.ext);
  const auto converted =
      optimizer::convert(recompressed, alternative, build_params(job.quality, job.ext), *format);
  remove_quietly(recompressed);
  if (converted) {
    auto alternative_size = size_of(alternative);
    if (alternative_size && *alternative_size < first_size &&
        std::rename(alternative.c_str(), job.output.c_str()) == 0) {
      return job.reply(*alternative_size);
    }
  }
  remove_quietly(alternative);
  return job.reply(first_size);
}

}  // namespace

Result<domain::ImageCompressionResult> compress_image(const framework::AppHandle& app,
                                                      domain::CompressImageRequest request) {
  ImageJob job;
  job.source = std::move(request.image_path);
  auto original_size = source_size(job.source);
  if (!original_size) return fail(original_size.error());
  job.original_size = *original_size;
  auto data_dir = fs::app_data_dir(app);
  if (!data_dir) return fail(data_dir.error());
  auto assets = fs::make_assets_dir(*data_dir);
  if (!assets) return fail(assets.error());
  job.assets = std::move(*assets);
  job.id = domain::new_job_id(domain::kImageIdLength);
  job.ext = framework::ascii_lower(request.convert_to_extension);
  job.file_name = "img_" + job.id + "." + job.ext;
  job.output = job.assets + "/" + job.file_name;
  job.quality = request.quality.value_or(75);
  // Content the optimiser does not recognise keeps the name's extension: both of its
  // operations then refuse it with their own message.
  job.source_ext =
      content_extension(job.source)
          .value_or(fs::extension_of(fs::file_name_of(job.source).value_or("")).value_or("jpg"));

  const auto params = build_params(job.quality, job.ext);
  auto first_size = first_pass(job, request.dimensions, params);
  if (!first_size) return fail(first_size.error());
  if (*first_size < job.original_size) return job.reply(*first_size);

  // Not smaller than the source. The fallbacks start again from the source itself (not the
  // resized working file), so a fallback's file has the source's dimensions.
  if (!needs_conversion(job.source_ext, job.ext)) return same_format_fallback(job, params);
  return conversion_fallback(job, *first_size);
}

}  // namespace lib::commands
