/*
 * Parses the application's JSON configuration into AppConfig, stopping at the first key that is
 * missing or of the wrong type. A Reader pairs a JSON node with its dotted path; get converts one
 * key and child descends one level, so errors read like "windows[0].width: ...". TRY_ASSIGN
 * unwraps each Result or returns its error, and parse_window applies it to every window key in
 * turn. parse_app_config reads the root keys, each window, the content policy and the build
 * section in that order, and colours go through parse_color.
 */
#include "framework/config/app_config.h"

#include <fmt/format.h>

#include "text/ascii.h"

namespace framework {
namespace {

// Reads config keys with a path in the error text ("windows[0].width: ...").
class Reader {
 public:
  // Keeps a reference to the node, so the parsed document must outlive every Reader made from it,
  // as doc does in parse_app_config.
  Reader(const Json& node, std::string path) : node_(node), path_(std::move(path)) {}

  template <class T>
  Result<T> get(const char* key) const {
    // At the root the path is empty, so the key alone is used: "productName", not ".productName".
    const std::string where = path_.empty() ? key : path_ + "." + key;
    // A node that is not an object, such as a number in the windows list, reports the key as
    // missing instead of throwing.
    if (!node_.is_object() || !node_.contains(key)) return fail(where + ": missing");
    try {
      return node_.at(key).get<T>();
    } catch (const Json::exception& e) {
      return fail(fmt::format("{}: {}", where, e.what()));
    }
  }
  Result<Reader> child(const char* key) const {
    const std::string where = path_.empty() ? key : path_ + "." + key;
    if (!node_.is_object() || !node_.contains(key)) return fail(where + ": missing");
    return Reader(node_.at(key), where);
  }
  const Json& node() const { return node_; }
  const std::string& path() const { return path_; }

 private:
  const Json& node_;
  std::string path_;
};

// Unwraps a Result into target or returns its error from the enclosing function; the do-while
// makes it a single statement.
#define TRY_ASSIGN(target, expr)          \
  do {                                    \
    auto tmp_ = (expr);                   \
    if (!tmp_) return fail(tmp_.error()); \
    target = std::move(*tmp_);            \
  } while (false)

// Every key is required: WindowConfig's defaults are never used as fallbacks when a key is absent.
Result<WindowConfig> parse_window(const Reader& r) {
  WindowConfig w;
  TRY_ASSIGN(w.label, r.get<std::string>("label"));
  TRY_ASSIGN(w.create, r.get<bool>("create"));
  TRY_ASSIGN(w.url, r.get<std::string>("url"));
  TRY_ASSIGN(w.title, r.get<std::string>("title"));
  TRY_ASSIGN(w.width, r.get<std::uint32_t>("width"));
  TRY_ASSIGN(w.height, r.get<std::uint32_t>("height"));
  TRY_ASSIGN(w.min_width, r.get<std::uint32_t>("minWidth"));
  TRY_ASSIGN(w.min_height, r.get<std::uint32_t>("minHeight"));
  TRY_ASSIGN(w.resizable, r.get<bool>("resizable"));
  TRY_ASSIGN(w.maximized, r.get<bool>("maximized"));
  TRY_ASSIGN(w.fullscreen, r.get<bool>("fullscreen"));
  TRY_ASSIGN(w.visible, r.get<bool>("visible"));
  TRY_ASSIGN(w.focus, r.get<bool>("focus"));
  TRY_ASSIGN(w.decorations, r.get<bool>("decorations"));
  std::string color;
  TRY_ASSIGN(color, r.get<std::string>("backgroundColor"));
  auto rgba = parse_color(color);
  if (!rgba) return fail(r.path() + ".backgroundColor: " + rgba.error());
  w.background = *rgba;
  TRY_ASSIGN(w.drag_drop, r.get<bool>("dragDropEnabled"));
  TRY_ASSIGN(w.incognito, r.get<bool>("incognito"));
  TRY_ASSIGN(w.javascript, r.get<bool>("javascript"));
  TRY_ASSIGN(w.zoom_hotkeys, r.get<bool>("zoomHotkeysEnabled"));
  TRY_ASSIGN(w.devtools, r.get<bool>("devtools"));
  return w;
}

}  // namespace

Result<Rgba> parse_color(std::string_view text) {
  if (text.empty() || text[0] != '#' || (text.size() != 7 && text.size() != 9)) {
    return fail(fmt::format("\"{}\" is not a #rrggbb or #rrggbbaa colour", text));
  }
  std::uint8_t parts[4] = {0, 0, 0, 255};
  // The loop reads one byte per hex pair: 7 characters give 3 bytes and leave alpha at 255, 9 give
  // 4; "#ff8000" yields 255, 128, 0, 255.
  for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
    const int hi = hex_digit_value(text[1 + i * 2]);
    const int lo = hex_digit_value(text[2 + i * 2]);
    if (hi < 0 || lo < 0) return fail(fmt::format("\"{}\" is not a hexadecimal colour", text));
    parts[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return Rgba{parts[0], parts[1], parts[2], parts[3]};
}

Result<AppConfig> parse_app_config(std::string_view json_text) {
  // Parsing without exceptions returns a discarded value on bad JSON instead of throwing.
  const Json doc = Json::parse(json_text, nullptr, false);
  if (doc.is_discarded()) return fail("the application configuration is not valid JSON");
  const Reader root(doc, "");
  AppConfig c;
  TRY_ASSIGN(c.product_name, root.get<std::string>("productName"));
  TRY_ASSIGN(c.version, root.get<std::string>("version"));
  TRY_ASSIGN(c.identifier, root.get<std::string>("identifier"));

  auto windows = root.child("windows");
  if (!windows) return fail(windows.error());
  // An empty list is accepted and leaves no windows.
  if (!windows->node().is_array()) return fail("windows: not a list");
  for (std::size_t i = 0; i < windows->node().size(); ++i) {
    auto w = parse_window(Reader(windows->node()[i], fmt::format("windows[{}]", i)));
    if (!w) return fail(w.error());
    c.windows.push_back(std::move(*w));
  }

  auto security = root.child("security");
  if (!security) return fail(security.error());
  TRY_ASSIGN(c.csp, security->get<std::vector<std::vector<std::string>>>("csp"));
  for (const auto& directive : c.csp) {
    if (directive.empty()) return fail("security.csp: a directive without a name");
  }

  auto build = root.child("build");
  if (!build) return fail(build.error());
  TRY_ASSIGN(c.dev_url, build->get<std::string>("devUrl"));
  return c;
}

}  // namespace framework
