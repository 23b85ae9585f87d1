#include "lib/commands/image.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "framework/core/errors.h"
#include "framework/core/paths.h"
#include "imagelib/image_library.h"
#include "lib/domain/ids.h"
#include "lib/fs/files.h"

namespace lib::commands {

using framework::fail;
using framework::Result;

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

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

Result<std::filesystem::path> app_data_dir(const framework::AppHandle& app) {
  if (const auto* resolver = app.try_state<framework::PathResolver>())
    return resolver->app_data_dir();
  return framework::paths::app_data_dir();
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
  std::string ext = lower(extension);
  if (ext == "jpg" || ext == "jpeg") return "jpeg";
  if (ext == "tif" || ext == "tiff") return "tiff";
  return ext;
}

bool needs_conversion(std::string_view source_extension, std::string_view target_extension) {
  return normalize_ext(source_extension) != normalize_ext(target_extension);
}

Result<optimizer::OptimizerFormat> optimizer_format(std::string_view extension) {
  const std::string ext = lower(extension);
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

Result<domain::ImageCompressionResult> compress_image(const framework::AppHandle& app,
                                                      domain::CompressImageRequest request) {
  const std::string& source = request.image_path;
  // stat follows links: a link whose target is missing counts as missing.
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) return fail("Source image does not exist.");
  if (auto refusal = fs::special_file_refusal(st.st_mode)) return fail(*refusal);
  const auto original_size = static_cast<std::uint64_t>(st.st_size);

  auto data_dir = app_data_dir(app);
  if (!data_dir) return fail(data_dir.error());
  const std::string assets = data_dir->string() + "/assets";
  std::error_code ec;
  std::filesystem::create_directories(assets, ec);
  if (ec) return fail(framework::error_text(ec));

  const std::string id = domain::new_job_id(domain::kImageIdLength);
  const std::string ext = lower(request.convert_to_extension);
  const std::string file_name = "img_" + id + "." + ext;
  const std::string output = assets + "/" + file_name;
  const std::uint8_t quality = request.quality.value_or(75);
  auto reply = [&](std::uint64_t compressed_size) -> Result<domain::ImageCompressionResult> {
    return domain::ImageCompressionResult{file_name, output, original_size, compressed_size};
  };

  std::optional<std::string> resized;
  if (request.dimensions && (*request.dimensions)[0] != 0 && (*request.dimensions)[1] != 0) {
    const std::string working = assets + "/tmp_" + id + ".png";
    auto made = write_resized(source, (*request.dimensions)[0], (*request.dimensions)[1], working);
    if (!made) return fail(made.error());
    resized = working;
  }

  const std::string source_ext =
      fs::extension_of(fs::file_name_of(source).value_or("")).value_or("jpg");
  const std::string& working = resized ? *resized : source;
  const std::string working_ext = resized ? "png" : source_ext;
  const auto params = build_params(quality, ext);

  optimizer::Status first;
  if (needs_conversion(working_ext, ext)) {
    auto format = optimizer_format(ext);
    if (!format) {
      if (resized) remove_quietly(*resized);
      return fail(format.error());
    }
    first = optimizer::convert(working, output, params, *format);
  } else {
    first = optimizer::compress(working, output, params);
  }
  if (resized) remove_quietly(*resized);
  if (!first) return fail("Compression failed: " + first.error().text());

  auto first_size = size_of(output);
  if (!first_size) return fail(first_size.error());
  const std::uint64_t size1 = *first_size;
  if (size1 < original_size) return reply(size1);

  // Not smaller than the source. The fallbacks start again from the source itself (not the
  // resized working file), so a fallback's file has the source's dimensions.
  if (!needs_conversion(source_ext, ext)) {
    // A lossless PNG request never ends in a lossy retry: the copy of the source keeps every
    // pixel as asked.
    const bool lossless = params.png_lossless && normalize_ext(ext) == "png";
    if (quality > 50 && !lossless) {
      const std::string retry = assets + "/fb_" + id + "." + ext;
      if (optimizer::compress(
              source, retry,
              build_params(static_cast<std::uint8_t>(retry_quality(quality)), ext))) {
        auto retry_size = size_of(retry);
        // A retry that cannot be moved into place is treated as not accepted: the reply must
        // describe the file at its path.
        if (retry_size && *retry_size < original_size &&
            std::rename(retry.c_str(), output.c_str()) == 0) {
          return reply(*retry_size);
        }
      }
      remove_quietly(retry);
    }
    if (auto copied = fs::copy_file(source, output); !copied) return fail(copied.error());
    return reply(original_size);
  }

  // A conversion never falls back to a copy of the source (that would be the wrong format); it
  // may take the source compressed in its own format and converted from there instead.
  const std::string recompressed = assets + "/tc_" + id + "." + source_ext;
  if (!optimizer::compress(source, recompressed, build_params(quality, source_ext))) {
    remove_quietly(recompressed);
    return reply(size1);
  }
  auto format = optimizer_format(ext);
  if (!format) {
    remove_quietly(recompressed);
    return reply(size1);
  }
  const std::string alternative = assets + "/alt_" + id + "." + ext;
  const auto converted =
      optimizer::convert(recompressed, alternative, build_params(quality, ext), *format);
  remove_quietly(recompressed);
  if (converted) {
    auto alternative_size = size_of(alternative);
    if (alternative_size && *alternative_size < size1 &&
        std::rename(alternative.c_str(), output.c_str()) == 0) {
      return reply(*alternative_size);
    }
  }
  remove_quietly(alternative);
  return reply(size1);
}

}  // namespace lib::commands
