/*
 * Implements the "dialog" service: the options of each command are read into an OpenRequest or
 * SaveRequest, the request goes to the DialogBackend, and the backend's callback later answers the
 * page. Before a chosen path reaches the page, the run-time scopes are widened to it so the page
 * can use it at once; no choice resolves null, and a path that is not UTF-8 is refused without
 * widening.
 */
#include "framework/services/dialog_service.h"

#include "framework/core/utf8.h"
#include "framework/services/access_control.h"

namespace framework::services {

namespace {

// Reads the members of `options`; a missing or null member keeps its default.
class Options {
 public:
  // Holds references to the invocation and the options node, so it must not outlive either; it is
  // only built on the stack of a parse function.
  Options(const Invocation& inv, const Json& node) : inv_(inv), node_(node) {}

  Status text(const char* key, std::optional<std::string>& out) const {
    const Json* v = member(key);
    if (v == nullptr) return {};
    if (!v->is_string()) return bad(key, "a text");
    out = v->get<std::string>();
    return {};
  }
  // A text that the native dialog hands to the system as a path.
  Status path(const char* key, std::optional<std::string>& out) const {
    const Json* v = member(key);
    if (v == nullptr) return {};
    if (!v->is_string()) return bad(key, "a text");
    // Unlike text, the value goes through detail::read_path, and its error is reported under the
    // member's name.
    auto text = detail::read_path(*v);
    if (!text)
      return fail(
          argument_error(inv_.command, "options", std::string("`") + key + "`: " + text.error()));
    out = std::move(text->value);
    return {};
  }
  Status flag(const char* key, bool& out) const {
    const Json* v = member(key);
    if (v == nullptr) return {};
    if (!v->is_boolean()) return bad(key, "a boolean");
    out = v->get<bool>();
    return {};
  }
  // Each filter needs a text name and a list of text extensions; the first bad one fails the whole
  // list, and although out may already hold earlier filters, the callers discard the request on
  // failure.
  Status filters(std::vector<FileFilter>& out) const {
    const Json* v = member("filters");
    if (v == nullptr) return {};
    if (!v->is_array()) return bad("filters", "a list of {name, extensions}");
    for (const auto& f : *v) {
      if (!f.is_object() || !f.contains("name") || !f["name"].is_string() ||
          !f.contains("extensions") || !f["extensions"].is_array()) {
        return bad("filters", "a list of {name, extensions}");
      }
      FileFilter filter{f["name"].get<std::string>(), {}};
      for (const auto& e : f["extensions"]) {
        if (!e.is_string()) return bad("filters", "extensions as texts");
        filter.extensions.push_back(e.get<std::string>());
      }
      out.push_back(std::move(filter));
    }
    return {};
  }

 private:
  const Json* member(const char* key) const {
    // A non-object node reads as having no members, so every option keeps its default.
    if (!node_.is_object()) return nullptr;
    auto it = node_.find(key);
    if (it == node_.end() || it->is_null()) return nullptr;
    return &*it;
  }
  std::unexpected<std::string> bad(const char* key, const char* expected) const {
    return fail(
        argument_error(inv_.command, "options", std::string("`") + key + "` must be " + expected));
  }

  const Invocation& inv_;
  const Json& node_;
};

Result<Json> options_of(const Invocation& inv) {
  auto options = inv.arg<std::optional<Json>>("options");
  if (!options) return fail(options.error());
  // When options reads as empty, an empty object stands in, so every option keeps its default; a
  // value that is not an object is an argument error.
  if (!*options) return Json::object();
  if (!(*options)->is_object())
    return fail(argument_error(inv.command, "options", "invalid type: expected a map"));
  return **options;
}

// True for an empty list.
bool all_utf8(const std::vector<std::string>& paths) {
  for (const auto& p : paths) {
    if (!utf8::is_valid(p)) return false;
  }
  return true;
}

constexpr const char* kNotUtf8 =
    "the chosen path is not valid UTF-8 and cannot be passed to the page";

}  // namespace

Result<OpenRequest> parse_open_request(const Invocation& inv) {
  auto node = options_of(inv);
  if (!node) return fail(node.error());
  const Options o(inv, *node);
  OpenRequest r;
  // Every reader in the braced list runs, left to right, before the loop checks them; the first
  // failure in list order is reported.
  for (auto s : {o.text("title", r.title), o.flag("multiple", r.multiple),
                 o.flag("directory", r.directory), o.flag("recursive", r.recursive),
                 o.filters(r.filters), o.path("defaultPath", r.default_path)}) {
    if (!s) return fail(s.error());
  }
  return r;
}

Result<SaveRequest> parse_save_request(const Invocation& inv) {
  auto node = options_of(inv);
  if (!node) return fail(node.error());
  const Options o(inv, *node);
  SaveRequest r;
  for (auto s :
       {o.text("title", r.title), o.path("defaultPath", r.default_path), o.filters(r.filters)}) {
    if (!s) return fail(s.error());
  }
  return r;
}

void register_dialog_service(Dispatcher& dispatcher, std::shared_ptr<DialogBackend> backend) {
  dispatcher.register_service("dialog", [backend](Invocation& inv, const std::string& command) {
    if (command == "open") {
      auto request = parse_open_request(inv);
      if (!request) return inv.reply.reject(request.error());
      // The flags are copied out because the callback captures values, not the request, which is a
      // local of this handler.
      const bool multiple = request->multiple;
      const bool directory = request->directory;
      const bool recursive = request->recursive;
      backend->open(inv.window_label, *request,
                    [app = inv.app, reply = inv.reply, multiple, directory,
                     recursive](std::vector<std::string> paths) {
                      // No path chosen resolves null and widens nothing.
                      if (paths.empty()) return reply.resolve(nullptr);
                      // A single-choice dialog keeps only the first path, even if the backend
                      // returned more.
                      if (!multiple) paths.resize(1);
                      // One path that is not UTF-8 refuses the whole answer before any scope is
                      // widened.
                      if (!all_utf8(paths)) return reply.reject(kNotUtf8);
                      // The page may use a path as soon as it has it: widen first.
                      if (directory) {
                        widen_for_opened_folders(app, paths, recursive);
                      } else {
                        widen_for_opened_files(app, paths);
                      }
                      // Single choice resolves to a text; multiple choice to a list, even of one
                      // path.
                      if (!multiple) return reply.resolve(paths.front());
                      Json list = Json::array();
                      for (auto& p : paths) list.push_back(std::move(p));
                      reply.resolve(std::move(list));
                    });
      return;
    }
    if (command == "save") {
      auto request = parse_save_request(inv);
      if (!request) return inv.reply.reject(request.error());
      backend->save(inv.window_label, *request,
                    [app = inv.app, reply = inv.reply](std::optional<std::string> path) {
                      // No path resolves null; a path that is not UTF-8 is refused and not added
                      // to the scopes.
                      if (!path) return reply.resolve(nullptr);
                      if (!utf8::is_valid(*path)) return reply.reject(kNotUtf8);
                      widen_for_saved_path(app, *path);
                      reply.resolve(*path);
                    });
      return;
    }
    // Any other dialog command is refused with this text.
    inv.reply.reject("Command " + inv.command + " is not provided by this platform");
  });
}

}  // namespace framework::services
