// Window-state persistence: the file's exact form, what is kept from a previous file, and the
// bookkeeping of moves, resizes and recordings.
#include "framework/services/window_state.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/test_app.h"

namespace fs = std::filesystem;
using framework::services::DisplayRect;
using framework::services::plan_restore;
using framework::services::WindowSnapshot;
using framework::services::WindowState;
using framework::services::WindowStateRecord;

namespace {

// Gives each test a fresh temporary folder. file() is the state file two folders below it, and
// write and read set and fetch its raw text.
class WindowStateFile : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = framework::testing::make_temp_dir("window-state"); }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path file() const { return dir_ / "config" / "com.vorthanex.app" / ".window-state.json"; }
  void write(const std::string& text) {
    fs::create_directories(file().parent_path());
    std::ofstream(file()) << text;
  }
  std::string read() const {
    std::ifstream in(file());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

// The exact text save must produce: every key in a fixed order, two-space indents and no trailing
// newline. prev_x and prev_y hold the position from before the last move.
constexpr const char* kMainRecord = R"({
  "main": {
    "width": 2560,
    "height": 1984,
    "x": 40,
    "y": 30,
    "prev_x": 10,
    "prev_y": 20,
    "maximized": false,
    "visible": true,
    "decorated": true,
    "fullscreen": false
  }
})";

TEST_F(WindowStateFile, WritesEveryKeyInOrderPrettyPrintedWithTwoSpaces) {
  WindowState state(file());  // the folder does not exist yet
  state.load();
  // Going by the records expected here, the five flags are maximized, minimized, visible,
  // decorated and fullscreen, in that order.
  state.record("main", {2560, 1984, 10, 20, false, false, true, true, false});
  // The move pushes the recorded 10,20 into prev_x and prev_y and stores 40,30 as the position.
  state.moved("main", 40, 30, false, false);
  ASSERT_TRUE(state.save());
  EXPECT_EQ(read(), kMainRecord);

  WindowState again(file());
  again.load();
  // A second instance loading the saved text must get back the same geometry and previous
  // position.
  EXPECT_EQ(again.saved("main"), (WindowStateRecord{2560, 1984, 40, 30, 10, 20}));
}

TEST_F(WindowStateFile, OtherLabelsAreWrittenBackUnchanged) {
  // A label this state never records must keep every value, a negative x and all flags included,
  // in the same key order.
  write(R"({"settings": {"width": 5, "height": 6, "x": -7, "y": 8, "prev_x": 0, "prev_y": 0,
            "maximized": true, "visible": false, "decorated": false, "fullscreen": true},
            "main": {"width": 1, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0,
            "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})");
  WindowState state(file());
  state.load();
  state.record("main", {800, 600, 3, 4, false, false, true, true, false});
  ASSERT_TRUE(state.save());
  const auto doc = framework::Json::parse(read());
  // Comparing dump output, not parsed values, also checks that the key order survives.
  EXPECT_EQ(doc["settings"].dump(),
            R"({"width":5,"height":6,"x":-7,"y":8,"prev_x":0,"prev_y":0,"maximized":true,)"
            R"("visible":false,"decorated":false,"fullscreen":true})");
  EXPECT_EQ(doc["main"]["width"], 800);
}

TEST_F(WindowStateFile, AnUnusableFileMeansNoSavedStateAndIsReplacedAtExit) {
  // Each text must leave load with no saved record for "main", whether the fault is syntax, shape,
  // a missing key, a negative size, an overflowing coordinate or a wrongly typed flag.
  const char* broken[] = {
      "{\"main\": {\"width\": 10,",                // syntax error
      "[1, 2]",                                    // not an object
      R"({"main": {"width": 10, "height": 10}})",  // missing keys
      R"({"main": {"width": -1, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0,
          "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})",
      R"({"main": {"width": 1, "height": 1, "x": 3000000000, "y": 0, "prev_x": 0,
          "prev_y": 0, "maximized": false, "visible": true, "decorated": true,
          "fullscreen": false}})",  // x beyond i32
      R"({"main": {"width": 1, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0,
          "maximized": "no", "visible": true, "decorated": true, "fullscreen": false}})",
  };
  // After a broken file, save writes only the newly recorded label: nothing from the broken text
  // survives.
  for (const char* text : broken) {
    write(text);
    WindowState state(file());
    state.load();
    EXPECT_FALSE(state.saved("main")) << text;
    state.record("main", {2560, 1984, 0, 0, false, false, true, true, false});
    ASSERT_TRUE(state.save());
    auto doc = framework::Json::parse(read());
    ASSERT_EQ(doc.size(), 1u) << text;
    EXPECT_EQ(doc["main"]["width"], 2560);
  }
}

// A record of zero width and height counts as absent, the same as a label with no entry at all.
TEST_F(WindowStateFile, TheEmptyRecordCountsAsNothingSaved) {
  write(R"({"main": {"width": 0, "height": 0, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0,
            "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})");
  WindowState state(file());
  state.load();
  EXPECT_FALSE(state.saved("main"));
  EXPECT_FALSE(state.saved("absent"));
}

TEST_F(WindowStateFile, AFolderThatCannotBeMadeFailsTheWriteAndLeavesNoFile) {
  write("{}");
  // A file stands where the folder would go (permission bits do not stop root).
  WindowState blocked(file() / "nested" / ".window-state.json");
  // save has to make the missing parent folders. That fails because file() is a regular file, and
  // the existing file keeps its "{}".
  blocked.record("main", {1, 1, 0, 0, false, false, true, true, false});
  EXPECT_FALSE(blocked.save());
  EXPECT_EQ(read(), "{}");
}

// Files may grow to 64 bytes only, as on a full disk: the write stops part-way.
TEST_F(WindowStateFile, AWriteThatFailsPartWayKeepsThePreviousFileAndLeavesNothingBeside) {
  write(kMainRecord);
  WindowState state(file());
  state.load();
  state.record("main", {1920, 1080, 5, 6, false, false, true, true, false});
  // The full record is far longer than 64 bytes, so lowering RLIMIT_FSIZE makes the write stop
  // part-way.
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);  // a write past it fails with EFBIG
  struct rlimit small = before;
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit and signal handler are restored at once, before any assertion can end the test
  // early.
  const auto saved = state.save();
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "File too large");
  // The previous text is intact and the folder holds only the state file, with nothing left beside
  // it.
  EXPECT_EQ(read(), kMainRecord);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(file().parent_path()))
    left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{".window-state.json"});
}

// Two ordinary moves give x,y 30,40 with prev 10,20. The moves while minimized and while restoring
// change neither the position nor prev.
TEST(WindowStateBookkeeping, MovesShiftThePreviousPosition) {
  // Bookkeeping needs no file, so the path is never touched.
  WindowState s("/nonexistent/file");
  s.moved("main", 10, 20, false, false);
  s.moved("main", 30, 40, false, false);
  s.moved("main", 99, 99, true, false);  // minimized
  s.moved("main", 98, 98, false, true);  // restoring
  const auto r = *s.current("main");
  EXPECT_EQ((std::array{r.x, r.y, r.prev_x, r.prev_y}), (std::array{30, 40, 10, 20}));
}

// A size is stored only when the window is neither minimized nor restoring and its width is
// non-zero. A maximized size is still stored when the window has no decorations or is not
// resizable.
TEST(WindowStateBookkeeping, ResizesAreIgnoredWhileMinimizedRestoringOrMaximized) {
  struct Case {
    bool minimized, restoring, maximized, decorated, resizable;
    std::uint32_t w, h;
    bool stored;
  };
  const Case cases[] = {
      {false, false, false, true, true, 900, 700, true},
      {true, false, false, true, true, 900, 700, false},
      {false, true, false, true, true, 900, 700, false},
      {false, false, true, true, true, 900, 700, false},
      {false, false, true, false, true, 900, 700, true},  // maximized without decorations
      {false, false, true, true, false, 900, 700, true},  // maximized, not resizable
      {false, false, false, true, true, 0, 700, false},
  };
  for (const Case& c : cases) {
    WindowState s("/nonexistent/file");
    s.resized("main", c.w, c.h, c.minimized, c.restoring, c.maximized, c.decorated, c.resizable);
    // When a resize is ignored, current holds nothing, so the check compares against the asked
    // size.
    const auto r = s.current("main");
    EXPECT_EQ(r && r->width == c.w && r->height == c.h, c.stored)
        << c.minimized << c.restoring << c.maximized << c.decorated << c.resizable << c.w;
  }
}

// Recording while maximized keeps the earlier 1280 x 992 and leaves prev at 100,50. A minimized
// record leaves the size alone. A zero-width record keeps the size too, but takes position 7,7 and
// the new flags.
TEST(WindowStateBookkeeping, RecordingAMaximizedWindowKeepsTheGeometryFromBefore) {
  WindowState s("/nonexistent/file");
  s.record("main", {1280, 992, 100, 50, false, false, true, true, false});
  s.moved("main", 0, 0, false, false);  // the maximize moves the frame to the corner
  s.record("main", {1920, 1200, 0, 0, true, false, true, true, false});
  EXPECT_EQ(*s.current("main"), (WindowStateRecord{1280, 992, 0, 0, 100, 50, true}));
  s.record("main", {800, 600, 5, 5, false, true, true, true, false});  // minimized
  EXPECT_EQ(s.current("main")->width, 1280u);
  s.record("main", {0, 600, 7, 7, false, false, false, true, true});  // zero width
  EXPECT_EQ(*s.current("main"),
            (WindowStateRecord{1280, 992, 7, 7, 100, 50, false, false, true, true}));
}

// The saved position is kept only if the window rectangle overlaps some display with positive
// area. For example, -1000,-900 with 1280 x 992 reaches 280,92 and overlaps the first display. A
// window whose right edge lands exactly at 0 does not. For a maximized record, the position comes
// from prev_x and prev_y.
TEST(WindowStateRestore, PositionOnlyOnAConnectedDisplay) {
  // Two displays side by side, spanning x from 0 to 3200.
  const std::vector<DisplayRect> displays{{0, 0, 1920, 1200}, {1920, 0, 1280, 1024}};
  struct Case {
    WindowStateRecord saved;
    std::optional<std::pair<int, int>> position;
  };
  const Case cases[] = {
      {{1280, 992, 100, 80, 5, 6}, std::pair{100, 80}},
      {{1280, 992, 2000, 100, 5, 6}, std::pair{2000, 100}},       // on the second display
      {{1280, 992, -1000, -900, 5, 6}, std::pair{-1000, -900}},   // a corner still overlaps
      {{1280, 992, 4000, 0, 5, 6}, std::nullopt},                 // display disconnected
      {{1280, 992, -1280, 0, 5, 6}, std::nullopt},                // touching the edge is no overlap
      {{1920, 1200, 0, 0, 300, 200, true}, std::pair{300, 200}},  // maximized: from before
  };
  for (const Case& c : cases) {
    const auto plan = plan_restore(c.saved, displays);
    EXPECT_EQ(plan.position, c.position) << c.saved.x << "," << c.saved.y;
    EXPECT_EQ(plan.width, c.saved.width);  // the size is restored either way
    EXPECT_EQ(plan.maximize, c.saved.maximized);
  }
}

}  // namespace
