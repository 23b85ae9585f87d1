#include "tools/asset_table_builder.h"

#include <brotli/encode.h>
#include <fmt/format.h>
#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "handles/glib.h"
#include "text/ascii.h"

namespace tools {
namespace fs = std::filesystem;
using framework::fail;
using framework::Result;
using framework::protocols::Displacement;
using framework::protocols::phf_displace;
using framework::protocols::phf_hashes;
using framework::protocols::PhfHashes;

namespace {

using handles::GCharPtr;
using handles::GChecksumPtr;

std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::optional<PhfLayout> try_layout(std::uint64_t key, std::span<const std::string> keys) {
  constexpr std::size_t kKeysPerBucket = 5;
  const std::size_t n = keys.size();
  const std::size_t bucket_count = (n + kKeysPerBucket - 1) / kKeysPerBucket;
  std::vector<PhfHashes> hashes;
  hashes.reserve(n);
  for (const std::string& k : keys) hashes.push_back(phf_hashes(key, k));

  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) buckets[hashes[i].g % bucket_count].push_back(i);
  std::vector<std::size_t> order(bucket_count);
  for (std::size_t b = 0; b < bucket_count; ++b) order[b] = b;
  // Largest buckets first: they are the hardest to place while the table is still empty.
  std::ranges::stable_sort(
      order, [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  PhfLayout layout{key, std::vector<Displacement>(bucket_count), {}};
  std::vector<std::optional<std::size_t>> slots(n);
  std::vector<std::size_t> tried(n, 0);  // generation stamps, so each attempt needs no clearing
  std::size_t generation = 0;
  std::vector<std::size_t> placed;
  for (std::size_t b : order) {
    bool done = buckets[b].empty();
    for (std::uint32_t d1 = 0; d1 < n && !done; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !done; ++d2) {
        ++generation;
        placed.clear();
        bool fits = true;
        for (std::size_t k : buckets[b]) {
          const std::size_t slot = phf_displace(hashes[k], {d1, d2}, n);
          if (slots[slot] || tried[slot] == generation) {
            fits = false;
            break;
          }
          tried[slot] = generation;
          placed.push_back(slot);
        }
        if (!fits) continue;
        for (std::size_t i = 0; i < placed.size(); ++i) slots[placed[i]] = buckets[b][i];
        layout.buckets[b] = {d1, d2};
        done = true;
      }
    }
    if (!done) return std::nullopt;
  }
  for (const auto& s : slots) layout.slots.push_back(*s);
  return layout;
}

std::string sha256_base64(std::string_view bytes) {
  GChecksumPtr sum(g_checksum_new(G_CHECKSUM_SHA256));
  g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(bytes.data()),
                    static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(sum.get(), digest, &length);
  GCharPtr text(g_base64_encode(digest, length));
  return text.get();
}

std::string sha256_hex(std::string_view bytes) {
  GCharPtr hex(g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
  return hex ? std::string(hex.get()) : std::string();
}

// Does the attribute text of a start tag name a `src` attribute?
bool has_src_attribute(std::string_view attributes) {
  const std::string a = framework::ascii_lower(attributes);
  std::size_t i = 0;
  while (i < a.size()) {
    while (i < a.size() && (framework::is_ascii_space(a[i]) || a[i] == '/')) ++i;
    const std::size_t name_start = i;
    while (i < a.size() && !framework::is_ascii_space(a[i]) && a[i] != '=' && a[i] != '/') {
      ++i;
    }
    const std::string_view name(a.data() + name_start, i - name_start);
    if (name == "src") return true;
    while (i < a.size() && framework::is_ascii_space(a[i])) ++i;
    if (i < a.size() && a[i] == '=') {
      ++i;
      while (i < a.size() && framework::is_ascii_space(a[i])) ++i;
      if (i < a.size() && (a[i] == '"' || a[i] == '\'')) {
        const char quote = a[i++];
        while (i < a.size() && a[i] != quote) ++i;
        ++i;
      } else {
        while (i < a.size() && !framework::is_ascii_space(a[i])) ++i;
      }
    }
    if (name.empty() && i == name_start) ++i;
  }
  return false;
}

std::string escape_cpp(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      out += fmt::format("\\{:03o}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

Result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(fmt::format("{}: {}", path.string(), std::strerror(errno)));
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return fail(fmt::format("{}: read failed", path.string()));
  return s.str();
}

framework::Status write_file(const fs::path& path, std::string_view bytes) {
  const fs::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return fail(fmt::format("{}: {}", tmp.string(), std::strerror(errno)));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return fail(fmt::format("{}: write failed", tmp.string()));
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) return fail(fmt::format("{}: {}", path.string(), ec.message()));
  return {};
}

// The digest that identifies the inputs of a generated file, and its line in the file.
std::string digest_line(const std::string& digest) { return "// inputs: " + digest + "\n"; }

std::string inputs_digest(const GeneratorOptions& o, std::span<const SourceFile> files) {
  GChecksumPtr sum(g_checksum_new(G_CHECKSUM_SHA256));
  const auto add = [&](std::string_view s) {
    const std::uint64_t n = s.size();
    g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(&n), sizeof n);
    g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(s.data()),
                      static_cast<gssize>(s.size()));
  };
  add("asset-table v1");
  add(o.function_name);
  add(o.output_blob.string());
  add(std::to_string(o.quality));
  for (const SourceFile& f : files) {
    add(f.key);
    add(f.bytes);
  }
  return g_checksum_get_string(sum.get());
}

}  // namespace

Result<PhfLayout> build_phf(std::span<const std::string> keys) {
  if (keys.empty()) return PhfLayout{};
  std::uint64_t seed = 0x5eed0f7ab1e5ULL;
  for (int attempt = 0; attempt < 100000; ++attempt) {
    if (auto layout = try_layout(splitmix64(seed), keys)) return *layout;
  }
  return fail("no perfect-hash layout found (are the keys distinct?)");
}

std::string script_hash(std::string_view bytes) {
  std::string normalized;
  normalized.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    normalized.push_back(bytes[i]);
  }
  return "'sha256-" + sha256_base64(normalized) + "'";
}

std::vector<std::string> inline_script_hashes(std::string_view html) {
  std::vector<std::string> out;
  const std::string low = framework::ascii_lower(html);
  std::size_t pos = 0;
  while ((pos = low.find("<script", pos)) != std::string::npos) {
    const std::size_t after_name = pos + 7;
    if (after_name < low.size() && !framework::is_ascii_space(low[after_name]) &&
        low[after_name] != '>' && low[after_name] != '/') {
      pos = after_name;  // <scripts>, <script-x>: another element
      continue;
    }
    const std::size_t tag_end = low.find('>', after_name);
    if (tag_end == std::string::npos) break;
    const std::size_t close = low.find("</script", tag_end + 1);
    if (close == std::string::npos) break;
    if (!has_src_attribute(html.substr(after_name, tag_end - after_name))) {
      out.push_back(script_hash(html.substr(tag_end + 1, close - tag_end - 1)));
    }
    pos = close + 8;
  }
  return out;
}

Result<std::vector<SourceFile>> collect_files(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    return fail(fmt::format("{}: not a folder of files to embed", dir.string()));
  }
  std::vector<SourceFile> files;
  for (fs::recursive_directory_iterator it(dir, ec), end; it != end; it.increment(ec)) {
    if (ec) break;
    if (!it->is_regular_file(ec)) continue;
    auto bytes = read_file(it->path());
    if (!bytes) return fail(bytes.error());
    files.push_back({"/" + fs::relative(it->path(), dir).generic_string(), std::move(*bytes)});
  }
  if (ec) return fail(fmt::format("{}: {}", dir.string(), ec.message()));
  std::ranges::sort(files, {}, &SourceFile::key);
  return files;
}

Result<std::string> brotli_compress(std::string_view bytes, int quality) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  if (out.empty()) out.resize(16);  // the bound is 0 for huge inputs only; keep a buffer
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return fail("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

namespace {

// The compressed values one after another, byte-identical files sharing one stored stream.
struct PackedValues {
  std::string blob;
  std::vector<std::pair<std::size_t, std::size_t>> range_of;  // per file: offset, length
};

Result<PackedValues> pack_values(std::span<const SourceFile> files, int quality) {
  PackedValues packed;
  packed.range_of.resize(files.size());
  std::vector<std::pair<std::string, std::size_t>> seen;  // content digest, first file with it
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string content = sha256_hex(files[i].bytes);
    if (auto it = std::ranges::find(seen, content, &std::pair<std::string, std::size_t>::first);
        it != seen.end()) {
      packed.range_of[i] = packed.range_of[it->second];
      continue;
    }
    auto compressed = brotli_compress(files[i].bytes, quality);
    if (!compressed) return fail(compressed.error());
    packed.range_of[i] = {packed.blob.size(), compressed->size()};
    packed.blob += *compressed;
    seen.emplace_back(content, i);
  }
  return packed;
}

// The keys and the content policy's hashes: one per script file, and per page those of its
// inline scripts.
struct TableKeys {
  std::vector<std::string> keys;
  std::vector<std::string> script_hashes;
  std::vector<std::string> pages;
  std::vector<std::vector<std::string>> page_hashes;
};

TableKeys table_keys(std::span<const SourceFile> files) {
  TableKeys t;
  for (const SourceFile& f : files) {
    t.keys.push_back(f.key);
    if (f.key.ends_with(".js")) t.script_hashes.push_back(script_hash(f.bytes));
    if (f.key.ends_with(".html")) {
      t.pages.push_back(f.key);
      t.page_hashes.push_back(inline_script_hashes(f.bytes));
    }
  }
  return t;
}

// The C++ source that defines the table and includes the blob of values.
std::string table_source(const GeneratorOptions& o, const std::string& digest, const TableKeys& t,
                         const PackedValues& values, const PhfLayout& assets,
                         const PhfLayout& page_map) {
  const auto ns_end = o.function_name.rfind("::");
  const std::string ns =
      ns_end == std::string::npos ? std::string() : o.function_name.substr(0, ns_end);
  const std::string fn =
      ns_end == std::string::npos ? o.function_name : o.function_name.substr(ns_end + 2);
  const std::string blob_symbol = "vorthanex_asset_blob_" + digest.substr(0, 16);

  std::string src;
  src += "// Generated by asset_table_generator; do not edit.\n";
  src += digest_line(digest);
  src += "#include \"framework/protocols/embedded_assets.h\"\n\n";
  src += "#include <cstdint>\n#include <string_view>\n\n";
  src += "using namespace std::string_view_literals;\n";
  src += fmt::format("extern \"C\" const std::uint8_t {}[];\n", blob_symbol);
  // .incbin keeps megabytes of compressed values out of the compiler's parser.
  src += fmt::format(
      "asm(\".section .rodata\\n.balign 16\\n{0}:\\n.incbin \\\"{1}\\\"\\n.byte 0\\n"
      ".previous\\n\");\n\n",
      blob_symbol, escape_cpp(escape_cpp(fs::absolute(o.output_blob).string())));
  src += "namespace {\nnamespace fp = framework::protocols;\n\n";
  src += fmt::format("const fp::Displacement kBuckets[] = {{");
  for (const auto& d : assets.buckets) src += fmt::format("{{{}u, {}u}}, ", d.d1, d.d2);
  src += "{0u, 0u}};\n";
  src += "const fp::AssetEntry kEntries[] = {\n";
  for (std::size_t slot : assets.slots) {
    src += fmt::format("    {{\"{}\"sv, {{{} + {}, {}}}}},\n", escape_cpp(t.keys[slot]),
                       blob_symbol, values.range_of[slot].first, values.range_of[slot].second);
  }
  src += "};\n";
  src += "const std::string_view kScriptHashes[] = {\n";
  for (const auto& h : t.script_hashes) src += fmt::format("    \"{}\"sv,\n", h);
  src += "    \"\"sv};\n";
  for (std::size_t slot = 0; slot < page_map.slots.size(); ++slot) {
    src += fmt::format("const std::string_view kPage{}[] = {{", slot);
    for (const auto& h : t.page_hashes[page_map.slots[slot]]) src += fmt::format("\"{}\"sv, ", h);
    src += "\"\"sv};\n";
  }
  src += "const fp::Displacement kPageBuckets[] = {";
  for (const auto& d : page_map.buckets) src += fmt::format("{{{}u, {}u}}, ", d.d1, d.d2);
  src += "{0u, 0u}};\n";
  src += "const fp::PageHashes kPages[] = {\n";
  for (std::size_t slot = 0; slot < page_map.slots.size(); ++slot) {
    const std::size_t page = page_map.slots[slot];
    src += fmt::format("    {{\"{}\"sv, {{kPage{}, {}}}}},\n", escape_cpp(t.pages[page]), slot,
                       t.page_hashes[page].size());
  }
  src += "    {\"\"sv, {}}};\n";
  src += "}  // namespace\n\n";
  if (!ns.empty()) src += fmt::format("namespace {} {{\n", ns);
  src += fmt::format("const framework::protocols::EmbeddedAssets& {}() {{\n", fn);
  // The arrays end in a sentinel so that none is empty; the spans leave it out.
  src += fmt::format(
      "  static const framework::protocols::EmbeddedAssets table{{\n"
      "      {:#x}ULL, {{kBuckets, {}}}, {{kEntries, {}}}, {{kScriptHashes, {}}},\n"
      "      {:#x}ULL, {{kPageBuckets, {}}}, {{kPages, {}}}}};\n"
      "  return table;\n}}\n",
      assets.key, assets.buckets.size(), assets.slots.size(), t.script_hashes.size(), page_map.key,
      page_map.buckets.size(), page_map.slots.size());
  if (!ns.empty()) src += fmt::format("}}  // namespace {}\n", ns);
  return src;
}

}  // namespace

Result<Written> generate(const GeneratorOptions& o) {
  auto files = collect_files(o.input_dir);
  if (!files) return fail(files.error());
  if (std::ranges::none_of(*files, [](const SourceFile& f) { return f.key == "/index.html"; })) {
    return fail(fmt::format("{}: has no index.html, so the window would have no start page",
                            o.input_dir.string()));
  }

  const std::string digest = inputs_digest(o, *files);
  if (auto existing = read_file(o.output_cpp);
      existing && existing->find(digest_line(digest)) != std::string::npos &&
      fs::exists(o.output_blob)) {
    return Written::Unchanged;
  }

  auto values = pack_values(*files, o.quality);
  if (!values) return fail(values.error());
  const TableKeys keys = table_keys(*files);
  auto assets = build_phf(keys.keys);
  if (!assets) return fail(assets.error());
  auto page_map = build_phf(keys.pages);
  if (!page_map) return fail(page_map.error());

  const std::string src = table_source(o, digest, keys, *values, *assets, *page_map);
  if (auto st = write_file(o.output_blob, values->blob); !st) return fail(st.error());
  if (auto st = write_file(o.output_cpp, src); !st) return fail(st.error());
  return Written::Updated;
}

}  // namespace tools
