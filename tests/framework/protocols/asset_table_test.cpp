// The embedded asset table end to end: tests/framework/protocols/fixtures/dist is turned into a
// table by the real generator at build time (fixture::assets), and read back here through the
// runtime look-up. Plus the generator's pieces: layout, script hashes, Brotli, regeneration.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "framework/protocols/embedded_assets.h"
#include "temp_dir.h"
#include "tools/asset_table_builder.h"

namespace fixture {
// Returns a const reference, so each test reads the generated table in place instead of building
// its own.
const framework::protocols::EmbeddedAssets& assets();
}

namespace fp = framework::protocols;
namespace fs = std::filesystem;

namespace {

// Reads in binary mode so CR LF pairs survive and the bytes compare exactly with a decompressed
// value. A file that fails to open yields an empty string, not an exception.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Copies the decoded bytes one for one into a string, so gtest can compare and print them as text.
std::string as_text(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

// FIXTURE_DIST is a macro that must be defined at compile time as the fixture folder's path; the
// file will not compile without it.
const fs::path kDist = FIXTURE_DIST;

TEST(EmbeddedAssets, EveryFileOfTheFolderDecompressesToItsExactBytes) {
  const auto& table = fixture::assets();
  std::size_t files = 0;
  // Walks the folder recursively; directories are skipped and only regular files count toward the
  // total.
  for (const auto& e : fs::recursive_directory_iterator(kDist)) {
    if (!e.is_regular_file()) continue;
    ++files;
    // The key is the path relative to the folder, with forward slashes and a leading slash:
    // kDist/assets/main-a1.js becomes "/assets/main-a1.js". generic_string gives forward slashes
    // on every platform.
    const std::string key = "/" + fs::relative(e.path(), kDist).generic_string();
    const auto bytes = table.get(key);
    ASSERT_TRUE(bytes) << key;
    EXPECT_EQ(as_text(*bytes), read(e.path())) << key;  // CR LF kept in scripts/crlf.js
  }
  // Each file was found and the counts are equal, so the table holds no entry beyond the folder's
  // files.
  EXPECT_EQ(table.entries.size(), files);
}

TEST(EmbeddedAssets, KeysAreExactAndCaseSensitive) {
  const auto& table = fixture::assets();
  using namespace std::string_literals;
  // Each string is a near miss of a real key: wrong case, no leading slash, trailing slash, a
  // shortened suffix, empty, a directory, and an embedded NUL. The s suffix keeps the \0 inside
  // the string instead of ending it.
  for (const std::string& absent : {"/Index.html"s, "index.html"s, "/index.html/"s, "/index.htm"s,
                                    ""s, "/assets/"s, "/assets/same-1.js\0"s}) {
    EXPECT_FALSE(table.get(absent)) << absent;
  }
}

TEST(EmbeddedAssets, IdenticalFilesShareOneStoredValue) {
  const auto& table = fixture::assets();
  // find returns the stored entry without decoding it; get is the call that decompresses.
  const auto* a = table.find("/assets/same-1.js");
  const auto* b = table.find("/assets/same-2.js");
  ASSERT_TRUE(a && b);
  // Equal data() pointers show both entries refer to one stored byte range, not to two equal
  // copies.
  EXPECT_EQ(a->value.data(), b->value.data());
  EXPECT_EQ(as_text(*table.get("/assets/same-1.js")), "export const shared = 1;\n");
}

TEST(EmbeddedAssets, ValuesAreBrotliStreamsWithA22BitWindow) {
  for (const auto& entry : fixture::assets().entries) {
    ASSERT_FALSE(entry.value.empty());
    // RFC 7932 stream header: bit 0 set, then 3 bits n with WBITS = 17 + n.
    EXPECT_EQ(entry.value[0] & 0x0f, 0x0b) << entry.key;
  }
}

// The .html pages of the fixture add no item here; only these four script paths do, in this order.
TEST(EmbeddedAssets, ScriptHashListHasOneItemPerScriptFileInVisitOrder) {
  const auto& list = fixture::assets().script_hashes;
  const char* scripts[] = {"/assets/main-a1.js", "/assets/same-1.js", "/assets/same-2.js",
                           "/scripts/crlf.js"};
  ASSERT_EQ(list.size(), std::size(scripts));
  for (std::size_t i = 0; i < list.size(); ++i) {
    // scripts[i] + 1 drops the leading slash. An absolute right operand of / would replace kDist
    // instead of joining under it.
    EXPECT_EQ(list[i], tools::script_hash(read(kDist / (scripts[i] + 1)))) << scripts[i];
    // 53 characters: two quotes, the 7 of "sha256-", and 44 Base64 characters for the 32-byte
    // digest.
    EXPECT_EQ(list[i].size(), 53u);
  }
  EXPECT_EQ(list[1], list[2]);  // identical files, both listed
}

TEST(EmbeddedAssets, PageHashesAreTheListFollowedByThePagesInlineScripts) {
  const auto& table = fixture::assets();
  // /index.html has one inline script, so its list is the shared list plus one hash at the end.
  const auto index = table.page_script_hashes("/index.html");
  ASSERT_EQ(index.size(), table.script_hashes.size() + 1);
  EXPECT_EQ(index.back(), tools::script_hash("window.inline = 1;"));
  // A page without inline scripts, or a key that is no page at all, gets the shared list unchanged
  // instead of an error.
  EXPECT_EQ(table.page_script_hashes("/sub/index.html").size(), table.script_hashes.size());
  EXPECT_EQ(table.page_script_hashes("/not-a-page").size(), table.script_hashes.size());
  EXPECT_EQ(table.pages.size(), 3u);  // index.html, page.html, sub/index.html
}

TEST(ScriptHash, IsSha256InStandardBase64OverTheTextWithCrLfAsLf) {
  // SHA-256("abc"), a FIPS 180-2 example.
  EXPECT_EQ(tools::script_hash("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  // Each CR LF pair is hashed as LF, so a file saved with Windows line ends gets the same hash.
  EXPECT_EQ(tools::script_hash("a\r\nb\r\n"), tools::script_hash("a\nb\n"));
  // Only pairs: a lone CR is part of the text.
  EXPECT_NE(tools::script_hash("a\rb"), tools::script_hash("ab"));
  // A lone CR is turned neither into LF nor into nothing.
  EXPECT_NE(tools::script_hash("a\rb"), tools::script_hash("a\nb"));
}

TEST(ScriptHash, InlineScriptsOfAPage) {
  struct Case {
    const char* html;
    std::vector<std::string> bodies;
  };
  // Tag names match without regard to case but must be exactly "script". A tag carrying src
  // contributes nothing, even when empty, but only the attribute named exactly src counts. A body
  // without a closing tag is dropped.
  const Case cases[] = {
      {"<script>a()</script>", {"a()"}},
      {"<SCRIPT type=\"module\">b()</Script>", {"b()"}},
      {"<script src=\"/x.js\"></script><script>c()</script>", {"c()"}},
      {"<script type=module src=/y.js></script>", {}},
      {"<script data-src=\"z\">d()</script>", {"d()"}},  // data-src is not src
      {"<scripts>e()</scripts><noscript>f</noscript>", {}},
      {"<script>\r\ng()\r\n</script>", {"\ng()\n"}},
      {"<script>unterminated", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected;
    for (const auto& b : c.bodies) expected.push_back(tools::script_hash(b));
    // Comparing whole vectors checks the count and the order of the hashes as well as their
    // values.
    EXPECT_EQ(tools::inline_script_hashes(c.html), expected) << c.html;
  }
}

TEST(PhfLayout, EveryKeyGetsASlotOfItsOwnWithFiveKeysToABucket) {
  // A fixed seed makes the random key sets the same on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  // The sizes sit on both sides of bucket boundaries: 5 keys fill one bucket, while 6 need a
  // second.
  for (std::size_t n : {1u, 2u, 5u, 6u, 15u, 100u, 1000u}) {
    std::set<std::string> unique;
    while (unique.size() < n) unique.insert("/assets/" + std::to_string(random()) + ".js");
    const std::vector<std::string> keys(unique.begin(), unique.end());
    const auto layout = tools::build_phf(keys);
    ASSERT_TRUE(layout) << n;
    // One bucket per five keys, rounded up: n = 6 gives (6 + 4) / 5 = 2, and n = 1000 gives 200.
    EXPECT_EQ(layout->buckets.size(), (n + 4) / 5);
    ASSERT_EQ(layout->slots.size(), n);
    for (std::size_t slot = 0; slot < n; ++slot) {
      // slots[slot] is an index into keys. Recomputing the place from the seed, buckets and n must
      // give back the slot the layout stored that key in.
      const auto place = fp::phf_place(layout->key, layout->buckets, n, keys[layout->slots[slot]]);
      ASSERT_TRUE(place);
      EXPECT_EQ(place->slot, slot);
    }
  }
  // An empty key list still gives a layout, just one with no buckets.
  EXPECT_TRUE(tools::build_phf({})->buckets.empty());
}

TEST(Brotli, DamagedStreamsDecodeToNothing) {
  // 5000 copies of one character make a stream short enough to damage by a single byte.
  const std::string text(5000, 'v');
  auto packed = tools::brotli_compress(text, 5);
  ASSERT_TRUE(packed);
  std::vector<std::uint8_t> stream(packed->begin(), packed->end());
  EXPECT_EQ(as_text(*fp::brotli_decompress(stream)), text);

  auto truncated = stream;
  truncated.pop_back();
  // Losing the final byte must be reported, not decoded into a shorter text.
  EXPECT_FALSE(fp::brotli_decompress(truncated));
  auto trailing = stream;
  trailing.push_back(0);
  // One extra byte after a complete stream is also refused; the input must end where the stream
  // ends.
  EXPECT_FALSE(fp::brotli_decompress(trailing));
  const std::vector<std::uint8_t> garbage{0xff, 0xff, 0xff, 0xff};
  EXPECT_FALSE(fp::brotli_decompress(garbage));
  EXPECT_FALSE(fp::brotli_decompress({}));

  // A value that does not decode is absent, not an error or an empty file.
  const fp::Displacement buckets[] = {{0, 0}};
  // The entry's value is the truncated stream, built by hand so the look-up runs without the
  // generator.
  const fp::AssetEntry entries[] = {{"/index.html", truncated}};
  const fp::EmbeddedAssets table{0, buckets, entries, {}, 0, {}, {}};
  EXPECT_TRUE(table.find("/index.html"));
  // find still reaches the entry; get fails only because decompression fails.
  EXPECT_FALSE(table.get("/index.html"));
}

// Each test gets a fresh temporary folder with an index.html, since generation refuses a folder
// without one.
class Generator : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "in");
    write("index.html", "<!doctype html><title>t</title>");
  }
  void write(const std::string& name, const std::string& text) {
    // Binary mode writes the text byte for byte, with no line-end translation.
    std::ofstream(dir_ / "in" / name, std::ios::binary) << text;
  }
  tools::GeneratorOptions options() const {
    return {dir_ / "in", dir_ / "out.cpp", dir_ / "out.bin", "ns::table", 1};
  }
  // temp_ is declared before dir_, so it is constructed first and dir_ can take its path.
  test_support::TempDir temp_{"asset-gen"};
  fs::path dir_ = temp_.path();
};

TEST_F(Generator, RewritesOnlyWhenTheInputsChanged) {
  // The first run has no earlier output, so it writes.
  ASSERT_EQ(tools::generate(options()), tools::Written::Updated);
  const auto first = fs::last_write_time(dir_ / "out.cpp");
  EXPECT_EQ(tools::generate(options()), tools::Written::Unchanged);
  // An unchanged modification time shows the second run did not touch the file at all.
  EXPECT_EQ(fs::last_write_time(dir_ / "out.cpp"), first);

  write("app.js", "1");  // a content-hashed name appears: the table must follow
  ASSERT_EQ(tools::generate(options()), tools::Written::Updated);
  // Keys appear in the generated source as string_view literals, hence the sv suffix.
  EXPECT_NE(read(dir_ / "out.cpp").find("\"/app.js\"sv"), std::string::npos);
  write("app.js", "2");
  // New content under the same name also counts as a change.
  EXPECT_EQ(tools::generate(options()), tools::Written::Updated);
}

TEST_F(Generator, RefusesAFolderWithoutAStartPage) {
  fs::remove(dir_ / "in" / "index.html");
  write("app.js", "1");
  const auto r = tools::generate(options());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("has no index.html"), std::string::npos) << r.error();
  // A refused run writes no output file.
  EXPECT_FALSE(fs::exists(dir_ / "out.cpp"));

  auto missing = options();
  // An input folder that does not exist is refused as well.
  missing.input_dir = dir_ / "nowhere";
  EXPECT_FALSE(tools::generate(missing));
}

}  // namespace
