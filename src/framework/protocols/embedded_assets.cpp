/*
 * Looks up assets stored in perfect-hash tables and decompresses their Brotli-compressed values.
 * phf_place picks one slot from the key, buckets and slot count, and the slot's stored key is then
 * compared with the text, so a text that is not in the table yields null. get decompresses afresh
 * on every call and returns a new vector. page_script_hashes joins the shared script hashes with
 * the page's own.
 */
#include "framework/protocols/embedded_assets.h"

#include <brotli/decode.h>

#include <memory>

#include "handles/free_with.h"

namespace framework::protocols {
namespace {

using DecoderPtr =
    std::unique_ptr<BrotliDecoderState, handles::FreeWith<BrotliDecoderDestroyInstance>>;

template <class Slot>
const Slot* phf_find(std::uint64_t key, std::span<const Displacement> buckets,
                     std::span<const Slot> slots, std::string_view text) {
  const auto place = phf_place(key, buckets, slots.size(), text);
  if (!place) return nullptr;
  const Slot& slot = slots[place->slot];
  // A perfect hash assigns some slot to any input, so this comparison is what rejects unknown
  // texts.
  return slot.key == text ? &slot : nullptr;
}

}  // namespace

const AssetEntry* EmbeddedAssets::find(std::string_view text) const {
  return phf_find(key, buckets, entries, text);
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get(std::string_view text) const {
  const AssetEntry* entry = find(text);
  if (entry == nullptr) return std::nullopt;
  return brotli_decompress(entry->value);
}

std::vector<std::string_view> EmbeddedAssets::page_script_hashes(std::string_view page) const {
  // Shared hashes come first, then the page's own; a page that is not in the table gets just the
  // shared ones.
  std::vector<std::string_view> out(script_hashes.begin(), script_hashes.end());
  if (const PageHashes* own = phf_find(page_key, page_buckets, pages, page)) {
    out.insert(out.end(), own->hashes.begin(), own->hashes.end());
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream) {
  DecoderPtr decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::vector<std::uint8_t> out;
  // The decoder writes into this 64 KiB buffer, and each pass appends what was produced to `out`,
  // so output of any size is gathered without knowing it in advance.
  std::uint8_t chunk[64 * 1024];
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  for (;;) {
    std::size_t available_out = sizeof chunk;
    std::uint8_t* next_out = chunk;
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Appended before the result is examined, so the bytes written by the final, successful call
    // are kept.
    out.insert(out.end(), chunk, next_out);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the value is not one stream.
        if (available_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        // NEEDS_MORE_OUTPUT means the buffer filled up, so the loop drains it and calls again with
        // the remaining input.
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace framework::protocols
