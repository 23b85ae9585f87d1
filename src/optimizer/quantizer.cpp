#include "optimizer/quantizer.h"

#include <libimagequant.h>

#include <memory>
#include <new>

#include "handles/free_with.h"

namespace optimizer {

namespace {
using LiqAttr = std::unique_ptr<liq_attr, handles::FreeWith<liq_attr_destroy>>;
using LiqImage = std::unique_ptr<liq_image, handles::FreeWith<liq_image_destroy>>;
using LiqResult = std::unique_ptr<liq_result, handles::FreeWith<liq_result_destroy>>;
using LiqHistogram = std::unique_ptr<liq_histogram, handles::FreeWith<liq_histogram_destroy>>;

Error liq_failure(const char* what) {
  return Error{std::string("Failed to quantise colours: ") + what, kEncodeFailed};
}
}  // namespace

Result<Quantized> quantize(std::span<const uint8_t> rgba, uint32_t w, uint32_t h,
                           const QuantizeOptions& o) {
  LiqAttr attr(liq_attr_create());
  if (!attr) return liq_failure("out of memory");
  liq_set_max_colors(attr.get(), o.max_colors < 2 ? 2 : o.max_colors > 256 ? 256 : o.max_colors);
  liq_set_speed(attr.get(), o.speed);
  if (liq_set_quality(attr.get(), o.min_quality, o.max_quality) != LIQ_OK)
    return liq_failure("bad quality range");
  LiqImage image(
      liq_image_create_rgba(attr.get(), rgba.data(), static_cast<int>(w), static_cast<int>(h), 0));
  if (!image) return liq_failure("cannot take the image");
  LiqImage background;
  if (!o.background.empty()) {
    background.reset(liq_image_create_rgba(attr.get(), o.background.data(), static_cast<int>(w),
                                           static_cast<int>(h), 0));
    // The library owns the background from here on.
    if (background && liq_image_set_background(image.get(), background.get()) == LIQ_OK)
      background.release();
  }
  liq_result* raw = nullptr;
  const liq_error err = liq_image_quantize(image.get(), attr.get(), &raw);
  LiqResult result(raw);
  Quantized q;
  if (err == LIQ_QUALITY_TOO_LOW) {
    q.quality_too_low = true;
    return q;
  }
  if (err != LIQ_OK || !result) return liq_failure("quantisation failed");
  liq_set_dithering_level(result.get(), o.dithering);
  try {
    q.indices.resize(size_t{w} * h);
  } catch (const std::bad_alloc&) {
    return liq_failure("out of memory");
  }
  if (liq_write_remapped_image(result.get(), image.get(), q.indices.data(), q.indices.size()) !=
      LIQ_OK)
    return liq_failure("remapping failed");
  const liq_palette* pal = liq_get_palette(result.get());
  for (unsigned i = 0; i < pal->count; ++i)
    q.palette.push_back(
        {pal->entries[i].r, pal->entries[i].g, pal->entries[i].b, pal->entries[i].a});
  return q;
}

Result<std::vector<PaletteColor>> quantize_histogram(std::span<const WeightedColor> colors,
                                                     int max_colors) {
  LiqAttr attr(liq_attr_create());
  if (!attr) return liq_failure("out of memory");
  liq_set_max_colors(attr.get(), max_colors < 2 ? 2 : max_colors > 256 ? 256 : max_colors);
  LiqHistogram hist(liq_histogram_create(attr.get()));
  if (!hist) return liq_failure("out of memory");
  std::vector<liq_histogram_entry> entries;
  for (const auto& c : colors)
    entries.push_back({{c.color.r, c.color.g, c.color.b, c.color.a}, c.count});
  if (liq_histogram_add_colors(hist.get(), attr.get(), entries.data(),
                               static_cast<int>(entries.size()), 0) != LIQ_OK)
    return liq_failure("bad histogram");
  liq_result* raw = nullptr;
  if (liq_histogram_quantize(hist.get(), attr.get(), &raw) != LIQ_OK || !raw)
    return liq_failure("quantisation failed");
  LiqResult result(raw);
  const liq_palette* pal = liq_get_palette(result.get());
  std::vector<PaletteColor> out;
  for (unsigned i = 0; i < pal->count; ++i)
    out.push_back({pal->entries[i].r, pal->entries[i].g, pal->entries[i].b, pal->entries[i].a});
  return out;
}

}  // namespace optimizer
