/*
 * Routes each interface call by its command name to a command body and answers it. handle() runs
 * show_item_in_file_manager inline and looks every other name up in a static table; after checking
 * that the arguments are a JSON object, it moves the invocation into a task on the runtime's pool.
 * Each body reads its arguments through Reader, which rejects the call at the first bad argument,
 * then calls the command function. answer() turns that Result into a single resolve or reject, and
 * the to_reply overloads choose the JSON shape of the value.
 */
#include "lib/commands/command_table.h"

#include <functional>
#include <string_view>
#include <unordered_map>

#include "lib/commands/ffmpeg.h"
#include "lib/commands/file_manager.h"
#include "lib/commands/fs.h"
#include "lib/commands/image.h"

namespace lib::commands {

using framework::Invocation;
using framework::Json;
using framework::Result;

namespace {

// The encoders keep their list order; an empty list replies with an empty JSON array.
Json to_reply(const std::vector<domain::EncoderOption>& list) {
  Json out = Json::array();
  for (const auto& e : list) out.push_back(domain::to_json(e));
  return out;
}
// A pair such as {1920, 1080} replies as the array [1920, 1080].
Json to_reply(const framework::U32Pair& pair) { return Json::array({pair[0], pair[1]}); }
template <class T>
Json to_reply(const T& record) {
  return domain::to_json(record);
}

// A failed result rejects with its error text, and a void success resolves with null, so each call
// gets exactly one answer.
template <class T>
void answer(const Invocation& inv, const Result<T>& result) {
  if (!result) {
    inv.reply.reject(result.error());
  } else if constexpr (std::is_void_v<T>) {
    inv.reply.resolve(nullptr);
  } else {
    inv.reply.resolve(to_reply(*result));
  }
}

// Reads the arguments into `out` in order; the first failure answers the call.
struct Reader {
  // Holds a reference to the invocation, so a Reader must not outlive the call it reads.
  const Invocation& inv;
  bool ok = true;
  template <class T>
  void operator()(const char* key, T& out) {
    // After a failure the remaining keys are skipped, so the call is rejected only once and the
    // later outputs keep their defaults.
    if (!ok) return;
    auto value = inv.arg<T>(key);
    if (!value) {
      inv.reply.reject(value.error());
      ok = false;
      return;
    }
    out = std::move(*value);
  }
  // A path argument: refused with the argument error when it holds a NUL.
  void path(const char* key, std::string& out) {
    framework::PathText text;
    (*this)(key, text);
    out = std::move(text.value);
  }
};

void run_compress_video(const Invocation& inv) {
  domain::CompressVideoRequest r;
  // Read into an optional so that, when it holds nothing, r.transforms_history keeps its default
  // value.
  std::optional<framework::JsonArray> history;
  Reader read{inv};
  read.path("videoPath", r.video_path);
  read("convertToExtension", r.convert_to_extension);
  read("presetName", r.preset_name);
  read("preferredEncoder", r.preferred_encoder);
  read("videoId", r.video_id);
  read("shouldMuteVideo", r.should_mute_video);
  read("quality", r.quality);
  read("dimensions", r.dimensions);
  read("fps", r.fps);
  read("transformsHistory", history);
  // Reader has already rejected the call, so returning here without answering keeps the answer
  // count at one.
  if (!read.ok) return;
  if (history) r.transforms_history = std::move(history->value);
  answer(inv, compress_video(inv.app, std::move(r)));
}

void run_compress_image(const Invocation& inv) {
  domain::CompressImageRequest r;
  Reader read{inv};
  read.path("imagePath", r.image_path);
  read("convertToExtension", r.convert_to_extension);
  read("quality", r.quality);
  read("dimensions", r.dimensions);
  if (!read.ok) return;
  answer(inv, compress_image(inv.app, std::move(r)));
}

// A command of one path argument.
template <auto Body>
void run_with_path(const Invocation& inv, const char* key) {
  std::string value;
  Reader read{inv};
  read.path(key, value);
  if (!read.ok) return;
  answer(inv, Body(inv.app, std::move(value)));
}

using TaskBody = void (*)(const Invocation&);

// Built once, on the first call; C++ makes this static initialisation thread-safe. The keys view
// string literals, which live for the whole program.
const std::unordered_map<std::string_view, TaskBody>& task_commands() {
  static const std::unordered_map<std::string_view, TaskBody> table{
      {"compress_video", &run_compress_video},
      {"get_video_info",
       [](const Invocation& inv) { run_with_path<&get_video_info>(inv, "videoPath"); }},
      {"generate_video_thumbnail",
       [](const Invocation& inv) { run_with_path<&generate_video_thumbnail>(inv, "videoPath"); }},
      {"get_available_video_encoders",
       [](const Invocation& inv) { answer(inv, get_available_video_encoders(inv.app)); }},
      {"compress_image", &run_compress_image},
      {"delete_cache", [](const Invocation& inv) { answer(inv, delete_cache(inv.app)); }},
      {"get_file_metadata",
       [](const Invocation& inv) { run_with_path<&get_file_metadata>(inv, "filePath"); }},
      {"get_image_dimension",
       [](const Invocation& inv) { run_with_path<&get_image_dimension>(inv, "imagePath"); }},
      {"move_file",
       [](const Invocation& inv) {
         // When `from` fails, Reader skips `to` and the call is rejected with the error for `from`
         // alone.
         std::string from, to;
         Reader read{inv};
         read.path("from", from);
         read.path("to", to);
         if (read.ok) answer(inv, move_file(inv.app, std::move(from), std::move(to)));
       }},
      {"delete_file", [](const Invocation& inv) { run_with_path<&delete_file>(inv, "path"); }},
      {"create_directory",
       [](const Invocation& inv) { run_with_path<&create_directory>(inv, "path"); }},
  };
  return table;
}

// The rejection names the command, so "move_file" with an array argument is refused as "invalid
// args for command `move_file`: ...".
bool args_are_object(const Invocation& inv) {
  if (inv.args.is_object()) return true;
  inv.reply.reject("invalid args for command `" + inv.command +
                   "`: the arguments must be a JSON object");
  return false;
}

}  // namespace

bool handle(Invocation& invocation) {
  // The only command that stays on the calling thread; it is still counted as taken when its
  // arguments are refused.
  if (invocation.command == "show_item_in_file_manager") {
    if (!args_are_object(invocation)) return true;
    run_with_path<&show_item_in_file_manager>(invocation, "path");
    return true;
  }
  const auto& table = task_commands();
  auto it = table.find(invocation.command);
  // An unknown name returns false and leaves the call unanswered for the caller.
  if (it == table.end()) return false;
  if (!args_are_object(invocation)) return true;
  // The task owns the call from here; nothing keeps its handle or waits for it.
  invocation.app.runtime().spawn([body = it->second, inv = std::move(invocation)] { body(inv); });
  return true;
}

}  // namespace lib::commands
