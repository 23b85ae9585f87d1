#pragma once
// Build-time half of the embedded asset table: reads a build output folder, compresses every
// file with Brotli (22-bit window), computes the script hashes, lays out the perfect-hash
// tables and writes the C++ source (plus a binary blob it includes) that defines an
// framework::protocols::EmbeddedAssets. Single-threaded tool code.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/result.h"
#include "framework/protocols/perfect_hash.h"

namespace tools {

struct PhfLayout {
  std::uint64_t key = 0;
  std::vector<framework::protocols::Displacement> buckets;
  std::vector<std::size_t> slots;  // slots[i] = index of the input key stored in slot i
};

// Chooses K and one displacement pair per bucket (five keys to a bucket, rounded up) so that
// every key gets a slot of its own. Deterministic for the same keys. Fails only if no key
// works, which for distinct keys does not happen in practice.
framework::Result<PhfLayout> build_phf(std::span<const std::string> keys);

// "'sha256-<standard Base64>'" over the bytes after every CR LF pair became LF.
std::string script_hash(std::string_view bytes);

// The hash items of an HTML page's inline scripts (<script> elements without a src).
std::vector<std::string> inline_script_hashes(std::string_view html);

struct SourceFile {
  std::string key;  // "/" + path relative to the folder, "/" separators
  std::string bytes;
};

// Every regular file below `dir`, in key order.
framework::Result<std::vector<SourceFile>> collect_files(const std::filesystem::path& dir);

framework::Result<std::string> brotli_compress(std::string_view bytes, int quality);

struct GeneratorOptions {
  std::filesystem::path input_dir;
  std::filesystem::path output_cpp;
  std::filesystem::path output_blob;  // the compressed values, included by the .cpp
  std::string function_name;          // qualified name of the accessor to define
  int quality = 11;
};

enum class Written { Updated, Unchanged };

// Writes the table for `input_dir`. When the existing output was made from the same inputs
// (same digest), nothing is rewritten, so an unchanged interface build recompiles nothing.
framework::Result<Written> generate(const GeneratorOptions& options);

}  // namespace tools
