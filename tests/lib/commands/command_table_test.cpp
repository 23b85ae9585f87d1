/*
 * Checks the command table through TestApp: exact name lookup, which malformed arguments each
 * command rejects before its body runs, and which commands answer inline or later from the
 * runtime. Most tests call t.invoke and inspect the Result. An error that starts with "invalid
 * args" means the argument check refused the call, and one that starts with "Command " means
 * lookup failed. Paths that do not exist are used on purpose: a body may fail for its own reasons,
 * and the tests only need the call to get past lookup and the check. The last test blocks sixteen
 * spawned tasks and shows that a command still answers.
 */
#include "lib/commands/command_table.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "support/test_app.h"

namespace {

using framework::Json;
using framework::testing::TestApp;

// Separates argument-check failures from any other outcome: a success, or an error raised by the
// command body such as a missing file, yields false.
bool is_argument_error(const framework::Result<Json>& r) {
  return !r.has_value() && r.error().starts_with("invalid args");
}

// Each name differs from a registered one by case, a trailing space or truncation, or is empty or
// unregistered; every one must fail lookup with the exact text "Command <name> not found".
TEST(CommandTable, NamesMatchExactlyAndCaseSensitively) {
  TestApp t;
  for (const char* name :
       {"Compress_video", "compress_video ", "compress", "COMPRESS_VIDEO", "", "plugin_x"}) {
    auto r = t.invoke(name, Json::object());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), std::string("Command ") + name + " not found");
  }
}

// Every listed command gets well-formed arguments whose paths do not exist, so its body may fail,
// but neither the argument check nor the lookup may be the cause.
TEST(CommandTable, EveryCommandIsReachable) {
  TestApp t;
  const auto missing = (t.home() / "missing").string();
  const std::pair<const char*, Json> calls[] = {
      {"compress_video", Json{{"videoPath", missing},
                              {"convertToExtension", "mp4"},
                              {"shouldMuteVideo", false},
                              {"quality", 50}}},
      {"get_video_info", Json{{"videoPath", missing}}},
      {"generate_video_thumbnail", Json{{"videoPath", missing}}},
      {"compress_image", Json{{"imagePath", missing}, {"convertToExtension", "png"}}},
      {"get_file_metadata", Json{{"filePath", missing}}},
      {"get_image_dimension", Json{{"imagePath", missing}}},
      {"move_file", Json{{"from", missing}, {"to", missing + "2"}}},
      {"delete_file", Json{{"path", missing}}},
      {"get_available_video_encoders", Json::object()},
  };
  for (const auto& [name, args] : calls) {
    auto r = t.invoke(name, args);
    // On failure, prints whichever the Result holds: the reply as JSON or the error text.
    EXPECT_FALSE(is_argument_error(r)) << name << ": " << (r ? r->dump() : r.error());
    // A lookup failure starts with "Command ", as the previous test shows, so such an error here
    // means the name is missing from the table.
    EXPECT_FALSE(!r && r.error().starts_with("Command ")) << name << ": " << r.error();
  }
}

// One malformed call: the command, its arguments, and the key the error text must quote in
// backticks.
struct BadCall {
  const char* command;
  Json args;
  const char* key;  // the key the error must name
};

TEST(CommandTable, MalformedArgumentsAreRejectedBeforeTheBodyRuns) {
  TestApp t;
  const Json base_video = {{"videoPath", "/x.mp4"},
                           {"convertToExtension", "mp4"},
                           {"shouldMuteVideo", false},
                           {"quality", 50}};
  // Copies base_video and changes one key; a discarded Json erases the key instead of setting it,
  // so video_with("quality", gone) yields the base without "quality".
  auto video_with = [&](const char* key, Json value) {
    Json a = base_video;
    if (value.is_discarded()) {
      a.erase(key);
    } else {
      a[key] = value;
    }
    return a;
  };
  // A discarded value is what video_with tests for to mean "remove this key".
  const Json gone = Json(Json::value_t::discarded);
  // Cases cover absent keys, wrong JSON types and out-of-range numbers: compress_video's quality
  // fails at 65536, -1 and 50.5, compress_image's at 256, -1 and 7.5, and dimensions fail with
  // three entries, one entry, a negative, 4294967296 or a fraction.
  const BadCall cases[] = {
      {"compress_video", video_with("videoPath", gone), "videoPath"},
      {"compress_video", video_with("videoPath", 5), "videoPath"},
      {"compress_video", video_with("videoPath", nullptr), "videoPath"},
      {"compress_video", video_with("shouldMuteVideo", gone), "shouldMuteVideo"},
      {"compress_video", video_with("shouldMuteVideo", "true"), "shouldMuteVideo"},
      {"compress_video", video_with("quality", gone), "quality"},
      {"compress_video", video_with("quality", 65536), "quality"},
      {"compress_video", video_with("quality", -1), "quality"},
      {"compress_video", video_with("quality", 50.5), "quality"},
      {"compress_video", video_with("quality", "50"), "quality"},
      {"compress_video", video_with("presetName", 3), "presetName"},
      {"compress_video", video_with("videoId", Json::array()), "videoId"},
      {"compress_video", video_with("dimensions", Json::array({1, 2, 3})), "dimensions"},
      {"compress_video", video_with("dimensions", Json::array({1})), "dimensions"},
      {"compress_video", video_with("dimensions", Json::array({-1, 2})), "dimensions"},
      {"compress_video", video_with("dimensions", Json::array({4294967296LL, 2})), "dimensions"},
      {"compress_video", video_with("dimensions", Json::array({1.5, 2})), "dimensions"},
      {"compress_video", video_with("fps", 30), "fps"},
      {"compress_video", video_with("transformsHistory", Json::object()), "transformsHistory"},
      {"compress_video", video_with("transformsHistory", "crop"), "transformsHistory"},
      {"compress_image",
       Json{{"imagePath", "/a.png"}, {"convertToExtension", "png"}, {"quality", 256}}, "quality"},
      {"compress_image",
       Json{{"imagePath", "/a.png"}, {"convertToExtension", "png"}, {"quality", -1}}, "quality"},
      {"compress_image",
       Json{{"imagePath", "/a.png"}, {"convertToExtension", "png"}, {"quality", 7.5}}, "quality"},
      {"compress_image", Json{{"imagePath", "/a.png"}, {"quality", 70}}, "convertToExtension"},
      {"compress_image",
       Json{{"imagePath", "/a.png"},
            {"convertToExtension", "png"},
            {"dimensions", Json::array({1, 2, 3})}},
       "dimensions"},
      {"get_video_info", Json::object(), "videoPath"},
      {"generate_video_thumbnail", Json{{"videoPath", false}}, "videoPath"},
      {"get_file_metadata", Json{{"path", "/x"}}, "filePath"},
      {"get_image_dimension", Json{{"imagePath", 1}}, "imagePath"},
      {"move_file", Json{{"from", "/a"}}, "to"},
      {"delete_file", Json{{"path", Json::array()}}, "path"},
      {"create_directory", Json::object(), "path"},
      {"show_item_in_file_manager", Json::object(), "path"},
      {"show_item_in_file_manager", Json{{"path", 1}}, "path"},
  };
  for (const auto& c : cases) {
    // The cases share one loop, so the trace labels any failure with its command and arguments.
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    auto r = t.invoke(c.command, c.args);
    // ASSERT stops this case on a non-error, so r.error() below is only read when an error is
    // held.
    ASSERT_TRUE(is_argument_error(r)) << (r ? r->dump() : r.error());
    // The error must quote both the offending key and the command in backticks, for example
    // `quality` and `compress_video`.
    EXPECT_NE(r.error().find(std::string("`") + c.key + "`"), std::string::npos) << r.error();
    EXPECT_NE(r.error().find(std::string("`") + c.command + "`"), std::string::npos) << r.error();
  }
}

// Null passes the check for every optional compress_video key sent here, and quality 101 is in
// range; compress_image passes with those keys left out and quality 255, one below the rejected
// 256.
TEST(CommandTable, OrNullArgumentsMayBeAbsentOrNull) {
  TestApp t;
  // The video file does not exist, so only the body can fail, never the argument check.
  Json args = {{"videoPath", (t.home() / "none.mp4").string()},
               {"convertToExtension", "mp4"},
               {"presetName", nullptr},
               {"videoId", nullptr},
               {"dimensions", nullptr},
               {"shouldMuteVideo", true},
               {"quality", 101},
               {"fps", nullptr},
               {"transformsHistory", nullptr}};
  EXPECT_FALSE(is_argument_error(t.invoke("compress_video", args)));
  Json items = args;
  items["transformsHistory"] = Json::array({1, "x", Json::object()});  // items are not checked here
  EXPECT_FALSE(is_argument_error(t.invoke("compress_video", items)));
  EXPECT_FALSE(is_argument_error(
      t.invoke("compress_image",
               {{"imagePath", "/none.png"}, {"convertToExtension", "png"}, {"quality", 255}})));
}

// An array, a string or a number as the whole argument fails with "invalid args", even for
// delete_cache, which elsewhere is called with no keys at all.
TEST(CommandTable, NonObjectArgumentsAreRejected) {
  TestApp t;
  for (Json args : {Json::array({1}), Json("x"), Json(3)}) {
    for (const char* cmd : {"get_video_info", "delete_cache", "show_item_in_file_manager"}) {
      auto r = t.invoke(cmd, args);
      ASSERT_FALSE(r.has_value());
      EXPECT_TRUE(r.error().starts_with("invalid args")) << r.error();
    }
  }
}

// The empty object fails the path check, yet the reply must already have run when dispatch returns
// on the calling thread.
TEST(CommandTable, ShowItemRunsInlineOnTheCallingThread) {
  TestApp t;
  bool answered_inline = false;
  t.dispatcher().dispatch(
      "show_item_in_file_manager", Json::object(), "main",
      framework::Reply([&](framework::Result<Json>) { answered_inline = true; }));
  EXPECT_TRUE(answered_inline);
}

// handle must return true while the reply comes later; answered is atomic because the reply may
// set it on another thread, and the promise lets the test wait for it.
TEST(CommandTable, TaskCommandsReturnBeforeTheyAnswer) {
  TestApp t;
  std::atomic<bool> answered = false;
  std::promise<void> done;
  framework::Invocation inv{"get_video_info", Json{{"videoPath", "/none"}}, "main", t.app(),
                            framework::Reply([&](framework::Result<Json>) {
                              answered = true;
                              done.set_value();
                            })};
  EXPECT_TRUE(lib::commands::handle(inv));
  done.get_future().wait();
  EXPECT_TRUE(answered);
}

}  // namespace

namespace {

// Sixteen tasks block on a shared gate inside the runtime; get_file_metadata must still answer
// within ten seconds, so it must not queue behind them.
TEST(CommandTable, CommandsAnswerWhileSixteenTasksAreBlocked) {
  TestApp t;
  std::promise<void> release;
  // A shared_future lets all sixteen tasks wait on one promise at once; each lambda captures its
  // own copy.
  std::shared_future<void> gate = release.get_future().share();
  std::atomic<int> started = 0;
  for (int i = 0; i < 16; ++i) {
    t.app().runtime().spawn([&, gate] {
      ++started;
      gate.wait();
    });
  }
  while (started < 16) std::this_thread::yield();
  auto r = t.invoke("get_file_metadata", Json{{"filePath", (t.home() / "none").string()}},
                    std::chrono::seconds(10));
  // Only the timeout text counts as failure; any other reply, success or error, shows the command
  // was answered.
  EXPECT_NE(r.has_value() ? "" : r.error(), "test timed out waiting for get_file_metadata");
  // Releasing the gate lets the sixteen tasks end, which they need before started and release go
  // out of scope.
  release.set_value();
}

}  // namespace
