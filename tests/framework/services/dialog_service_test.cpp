// The dialog service: request options, the answer's shape, and widening before the answer.
// The native dialog is stood in for by a scripted backend (the real one needs a display and a
// user; the end-to-end tests drive it).
#include "framework/services/dialog_service.h"

#include <gtest/gtest.h>

#include "access_support.h"

namespace framework::services {
namespace {

namespace fs = std::filesystem;
using testing::AccessApp;

// The backend records each request and answers at once with the scripted value, on the caller's
// thread.
class ScriptedDialogs : public DialogBackend {
 public:
  std::vector<std::string> open_answer;
  std::optional<std::string> save_answer;
  std::optional<OpenRequest> last_open;
  std::optional<SaveRequest> last_save;

  void open(const std::string&, const OpenRequest& r,
            std::function<void(std::vector<std::string>)> done) override {
    last_open = r;
    // done runs inside open, so the reply comes before open returns.
    done(open_answer);
  }
  void save(const std::string&, const SaveRequest& r,
            std::function<void(std::optional<std::string>)> done) override {
    last_save = r;
    done(save_answer);
  }
};

struct DialogApp : AccessApp {
  // The test keeps a shared pointer to the same backend the service uses, so it can script answers
  // and read requests.
  DialogApp() : dialogs(std::make_shared<ScriptedDialogs>()) {
    register_dialog_service(dispatcher(), dialogs);
  }
  std::shared_ptr<ScriptedDialogs> dialogs;
};

TEST(DialogService, ReadsTheOptionsThePageSends) {
  DialogApp t;
  auto r = t.invoke("plugin:dialog|open",
                    Json::parse(R"({"options": {"title": "Select a video", "multiple": false,
      "directory": false, "filters": [{"name": "Video", "extensions": ["mp4", "MOV"]}], "defaultPath": null}})"));
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(t.dialogs->last_open);
  EXPECT_EQ(t.dialogs->last_open->title, "Select a video");
  ASSERT_EQ(t.dialogs->last_open->filters.size(), 1u);
  EXPECT_EQ(t.dialogs->last_open->filters[0].extensions, (std::vector<std::string>{"mp4", "MOV"}));
  // A null defaultPath is treated as absent, not as an empty path.
  EXPECT_FALSE(t.dialogs->last_open->default_path);

  ASSERT_TRUE(
      t.invoke("plugin:dialog|save", Json{{"options", {{"defaultPath", "vorthanex-clip.mp4"}}}}));
  EXPECT_EQ(t.dialogs->last_save->default_path, "vorthanex-clip.mp4");
  // A call with no options at all is accepted.
  ASSERT_TRUE(t.invoke("plugin:dialog|open", Json::object()));  // no options at all

  // Each entry breaks one option's type, including a filter without extensions and a numeric
  // extension.
  const Json bad[] = {
      Json{{"options", "folder"}},
      Json{{"options", {{"directory", "yes"}}}},
      Json{{"options", {{"title", 3}}}},
      Json{{"options", {{"filters", {{{"name", "x"}}}}}}},
      Json{{"options", {{"filters", {{{"name", "x"}, {"extensions", {1}}}}}}}},
  };
  for (const auto& args : bad) {
    auto e = t.invoke("plugin:dialog|open", args);
    ASSERT_FALSE(e) << args.dump();
    EXPECT_TRUE(e.error().starts_with("invalid args `options` for command `plugin:dialog|open`"))
        << e.error();
  }
  // ask is refused by the service with its own text, not reported as not found.
  auto ask = t.invoke("plugin:dialog|ask", Json{{"message", "Sure?"}});
  ASSERT_FALSE(ask);
  EXPECT_EQ(ask.error(), "Command plugin:dialog|ask is not provided by this platform");
}

TEST(DialogService, AnswersThePathAfterWideningAndNullOnCancel) {
  DialogApp t;
  // The brackets make the name a glob pattern if read as one; img1.jpg next to it is what such a
  // pattern would match.
  const fs::path pic = t.home() / "Pictures/img[1].jpg";
  testing::write_file(pic);
  testing::write_file(t.home() / "Pictures/img1.jpg");

  t.dialogs->open_answer = {};
  EXPECT_EQ(t.invoke("plugin:dialog|open", Json::object()), Json(nullptr));
  EXPECT_EQ(t.invoke("plugin:dialog|save", Json::object()), Json(nullptr));
  // A cancelled dialog widens no scope.
  EXPECT_FALSE(t.app().state<AssetScope>().is_allowed(pic));

  // The reply sink looks at the scopes at the moment the page would get the path.
  t.dialogs->open_answer = {pic.string()};
  std::promise<std::pair<Result<Json>, bool>> seen;
  // The reply callback checks the scope at the moment the answer is delivered, which shows
  // widening happens before the reply.
  t.dispatcher().dispatch("plugin:dialog|open", Json::object(), "main", Reply([&](Result<Json> r) {
                            seen.set_value({r, t.app().state<AssetScope>().is_allowed(pic)});
                          }));
  // get() blocks until the reply callback has set the promise.
  auto [answer, widened] = seen.get_future().get();
  EXPECT_EQ(answer, Json(pic.string()));
  EXPECT_TRUE(widened);
  EXPECT_FALSE(t.app().state<AssetScope>().is_allowed(t.home() /
                                                      "Pictures/img1.jpg"));  // literal, not a glob

  t.dialogs->open_answer = {pic.string(), (t.home() / "Pictures/img1.jpg").string()};
  EXPECT_EQ(t.invoke("plugin:dialog|open", Json{{"options", {{"multiple", true}}}}),
            Json({pic.string(), (t.home() / "Pictures/img1.jpg").string()}));

  t.dialogs->save_answer = (t.home() / "Videos/out.mp4").string();
  EXPECT_EQ(t.invoke("plugin:dialog|save", Json::object()), Json(*t.dialogs->save_answer));
  EXPECT_TRUE(t.app().state<AssetScope>().is_allowed(*t.dialogs->save_answer));
  // After widening, the saved path is accepted by fs|exists, even though the file need not exist.
  EXPECT_TRUE(t.invoke("plugin:fs|exists", Json{{"path", *t.dialogs->save_answer}}));

  t.dialogs->open_answer = {t.home().string() + "/bad\xFF.jpg"};
  auto bad = t.invoke("plugin:dialog|open", Json::object());
  ASSERT_FALSE(bad);
  // A path that is not valid UTF-8 fails the call instead of reaching the page in a changed form.
  EXPECT_EQ(bad.error(), "the chosen path is not valid UTF-8 and cannot be passed to the page");
}

}  // namespace
}  // namespace framework::services
