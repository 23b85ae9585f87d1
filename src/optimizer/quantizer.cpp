#include "optimizer/quantizer.h"

#include <libimagequant.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>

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

// libimagequant 2.17 handles an image of 4 megapixels or more in its low-memory mode, and there
// it allocates its per-thread row buffers twice (once as the image is made, again as the
// histogram is built) and frees neither: about 1 MiB per large frame, for every GIF frame we
// write. Everything it allocates during one quantisation therefore comes from an arena that
// frees what is left once every handle of that quantisation is destroyed; by then the library
// holds nothing, so what is left is exactly what it leaked.
//
// The allocator has no context argument: the arena in use is the calling thread's. Memory that
// the library's worker threads allocate is untracked and released by the library itself.
class LiqArena {
 public:
  LiqArena() : previous_(current_) { current_ = this; }
  ~LiqArena() {
    current_ = previous_;
    for (void* block : live_) std::free(block);
  }
  LiqArena(const LiqArena&) = delete;
  LiqArena& operator=(const LiqArena&) = delete;

  static void* allocate(size_t size) noexcept {
    if (size > SIZE_MAX - kHeader) return nullptr;
    void* block = std::malloc(size + kHeader);
    if (!block) return nullptr;
    LiqArena* arena = current_;
    if (arena && !arena->track(block)) {
      std::free(block);
      return nullptr;
    }
    *static_cast<LiqArena**>(block) = arena;
    return static_cast<char*>(block) + kHeader;
  }
  static void release(void* pointer) noexcept {
    if (!pointer) return;
    void* block = static_cast<char*>(pointer) - kHeader;
    if (LiqArena* arena = *static_cast<LiqArena**>(block)) arena->untrack(block);
    std::free(block);
  }

 private:
  // Keeps the library's 16-byte alignment (its pixel rows are SSE vectors).
  static constexpr size_t kHeader = 16;

  bool track(void* block) noexcept {
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      live_.insert(block);
      return true;
    } catch (...) {  // nothing may leave a C callback
      return false;
    }
  }
  void untrack(void* block) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    live_.erase(block);
  }

  static thread_local LiqArena* current_;
  LiqArena* const previous_;
  std::mutex mutex_;
  std::unordered_set<void*> live_;
};

thread_local LiqArena* LiqArena::current_ = nullptr;

liq_attr* new_attr() {
  return liq_attr_create_with_allocator(LiqArena::allocate, LiqArena::release);
}

}  // namespace

Result<Quantized> quantize(std::span<const uint8_t> rgba, uint32_t w, uint32_t h,
                           const QuantizeOptions& o) {
  const LiqArena arena;  // declared first: it outlives every handle below
  LiqAttr attr(new_attr());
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
  const LiqArena arena;  // declared first: it outlives every handle below
  LiqAttr attr(new_attr());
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
