#pragma once
// The interface's files as the build embeds them: a read-only perfect-hash table of
// (key, Brotli stream) entries, the script-hash list and the per-page hash map. The generated
// source (tools/asset_table_generator) defines the arrays; this type only views them, so a table
// costs no memory until a look-up decompresses a value. Immutable: any thread may look up at
// the same time; each look-up decompresses into its own buffer.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "framework/protocols/perfect_hash.h"

namespace framework::protocols {

struct AssetEntry {
  std::string_view key;                 // "/" + path inside the build output, "/" separators
  std::span<const std::uint8_t> value;  // the file's bytes as one Brotli stream
};

struct PageHashes {
  std::string_view key;                      // an HTML page's key
  std::span<const std::string_view> hashes;  // "'sha256-…'" of its inline scripts
};

struct EmbeddedAssets {
  std::uint64_t key = 0;
  std::span<const Displacement> buckets;
  std::span<const AssetEntry> entries;  // slot order
  std::span<const std::string_view> script_hashes;
  std::uint64_t page_key = 0;
  std::span<const Displacement> page_buckets;
  std::span<const PageHashes> pages;  // slot order

  // The entry stored for `key`, or null when the key is not in the table.
  const AssetEntry* find(std::string_view key) const;
  // The decompressed bytes of `key`; nullopt when it is absent or its value does not decode.
  // Decompresses on every call; nothing is cached.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  // The script hash list followed by the per-page list of `page` (only the list when the
  // page has no entry in the map).
  std::vector<std::string_view> page_script_hashes(std::string_view page) const;
};

// Decodes one complete Brotli stream; nullopt for a damaged or truncated stream.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream);

}  // namespace framework::protocols
