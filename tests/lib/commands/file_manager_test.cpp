// show_item_in_file_manager with recording stand-ins for gdbus and xdg-open: each writes its
// arguments, one per line, into the test's folder. No desktop is needed.
#include "lib/commands/file_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "support/test_app.h"

namespace {

namespace fs = std::filesystem;
using framework::Json;
using framework::testing::TestApp;
using Lines = std::vector<std::string>;

// Fixture that puts shell scripts named gdbus and xdg-open in home/bin and registers their paths
// as the app's FileManagerPrograms, so each test can read back the arguments each program
// received.
class FileManager : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = t.home() / "bin";
    fs::create_directories(bin_);
    fs::create_directories(t.home() / "pictures");
    // When a hold file exists, the gdbus script polls every 0.05 s for a release file, at most 400
    // times (about 20 s), then exits with the status in gdbus.status, or 0 when that file is
    // missing.
    write_script("gdbus", R"sh(
if [ -e "$d/hold" ]; then
  i=0
  while [ ! -e "$d/release" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done
fi
exit "$(cat "$d/gdbus.status" 2>/dev/null || echo 0)"
)sh");
    write_script("xdg-open", "");
    use_programs((bin_ / "gdbus").string(), (bin_ / "xdg-open").string());
  }

  void write_script(const std::string& name, const std::string& tail) const {
    const fs::path p = bin_ / name;
    // Each script sets d to the bin folder, writes its arguments one per line to <name>.args.tmp,
    // then renames that to <name>.args, so a reader that sees .args never sees a partial file.
    std::ofstream(p) << "#!/bin/sh\nd='" << bin_.string() << "'\n"
                     << "printf '%s\\n' \"$@\" > \"$d/" << name << ".args.tmp\" && mv \"$d/" << name
                     << ".args.tmp\" \"$d/" << name << ".args\"\n"
                     << tail;
    // 0755 makes the script executable, so it can be started as a program.
    fs::permissions(p, fs::perms(0755));
  }
  void use_programs(std::string gdbus, std::string xdg_open) {
    // manage must accept the object; the later calls are expected to start these two paths.
    ASSERT_TRUE(t.app().manage(std::make_shared<lib::commands::FileManagerPrograms>(
        lib::commands::FileManagerPrograms{std::move(gdbus), std::move(xdg_open)})));
  }
  // Creates or overwrites a control file the gdbus script reads: hold, release or gdbus.status.
  void set(const std::string& name, const std::string& content) const {
    std::ofstream(bin_ / name) << content;
  }

  // The arguments `program` was started with, once it has recorded them (nullopt after 5 s).
  std::optional<Lines> started(const std::string& program) const {
    const fs::path log = bin_ / (program + ".args");
    // Polls every 10 ms, at most 500 times.
    for (int i = 0; i < 500 && !fs::exists(log); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!fs::exists(log)) return std::nullopt;
    std::ifstream in(log);
    Lines lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Checks once, without waiting, so it only proves absence after some other wait.
  bool was_started(const std::string& program) const {
    return fs::exists(bin_ / (program + ".args"));
  }

  // Folds success and failure into one string: the reply as JSON text, or the error prefixed with
  // "error: ".
  std::string reveal(const fs::path& p) {
    auto r = t.invoke("show_item_in_file_manager", {{"path", p.string()}});
    return r ? r->dump() : "error: " + r.error();
  }

  // The exact gdbus argument list for a ShowItems call on the FileManager1 service with one URI
  // and an empty startup id.
  static Lines show_items(const std::string& uri) {
    return {"call",
            "--session",
            "--dest",
            "org.freedesktop.FileManager1",
            "--object-path",
            "/org/freedesktop/FileManager1",
            "--method",
            "org.freedesktop.FileManager1.ShowItems",
            "['" + uri + "']",
            "\"\""};
  }

  TestApp t;
  fs::path bin_;
};

// A folder goes straight to xdg-open as its path, gdbus is never started, and the reply is JSON
// null.
TEST_F(FileManager, AFolderOpensWithXdgOpen) {
  const fs::path folder = t.home() / "pictures";
  EXPECT_EQ(reveal(folder), "null");
  EXPECT_EQ(started("xdg-open"), Lines{folder.string()});
  EXPECT_FALSE(was_started("gdbus"));
}

TEST_F(FileManager, ARelativeFolderStartingWithADashReachesXdgOpenAsAPath) {
  // xdg-open would take "-album" for an option (and it knows no "--"): it gets the absolute path.
  fs::create_directories(t.home() / "-album");
  // The working directory changes so "-album" resolves under home, and is restored before any
  // assertion could end the test.
  const fs::path before = fs::current_path();
  fs::current_path(t.home());
  const std::string reply = reveal("-album");
  fs::current_path(before);
  EXPECT_EQ(reply, "null");
  EXPECT_EQ(started("xdg-open"), Lines{(t.home() / "-album").string()});
}

TEST_F(FileManager, AFileIsShownByTheFileManagerService) {
  // The name holds a space, a quote, a percent sign, a backslash and a non-ASCII letter, each of
  // which must come out percent-encoded in the URI.
  const fs::path file = t.home() / "pictures" / "a b'c%\\é.png";
  std::ofstream(file) << "x";
  EXPECT_EQ(reveal(file), "null");
  // Percent-encoded, which also keeps the quote and the backslash out of the GVariant text.
  const std::string uri =
      "file://" + (t.home() / "pictures").string() + "/a%20b%27c%25%5C%C3%A9.png";
  EXPECT_EQ(started("gdbus"), show_items(uri));
  // It answered: nothing else is started. The stand-in has exited by now, give the waiter a moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(was_started("xdg-open"));
}

// gdbus is made to fail with status 1 and to wait for release; the reply comes first, and xdg-open
// opens the file's folder only after gdbus exits.
TEST_F(FileManager, WithoutAFileManagerTheFilesFolderOpensAfterTheReply) {
  set("gdbus.status", "1");
  set("hold", "");
  const fs::path file = t.home() / "pictures" / "shot.png";
  std::ofstream(file) << "x";
  // The call is answered while gdbus still runs: the fallback waits on the pool, not here.
  EXPECT_EQ(reveal(file), "null");
  ASSERT_TRUE(started("gdbus"));
  // gdbus is still held, so 200 ms later xdg-open must not have started yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(was_started("xdg-open"));
  set("release", "");
  EXPECT_EQ(started("xdg-open"), Lines{(t.home() / "pictures").string()});
}

// The path does not exist, yet its URI still goes to gdbus; it needs no percent-encoding.
TEST_F(FileManager, AMissingPathIsStillHandedToTheFileManager) {
  const fs::path missing = t.home() / "pictures" / "gone.png";
  EXPECT_EQ(reveal(missing), "null");
  EXPECT_EQ(started("gdbus"), show_items("file://" + missing.string()));
}

// With no gdbus, xdg-open opens the file's folder; with neither program, the call fails with the
// system text for a file and for a folder alike.
TEST(FileManagerPrograms, WithoutGdbusTheFolderOpensAtOnceAndWithoutEitherTheCallFails) {
  TestApp t;
  const fs::path bin = t.home() / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '"
                                  << (bin / "xdg-open.args").string() << "'\n";
  fs::permissions(bin / "xdg-open", fs::perms(0755));
  auto programs = std::make_shared<lib::commands::FileManagerPrograms>(
      lib::commands::FileManagerPrograms{(bin / "no-gdbus").string(), (bin / "xdg-open").string()});
  t.app().manage(programs);
  const fs::path file = t.home() / "shot.png";
  std::ofstream(file) << "x";
  auto r = t.invoke("show_item_in_file_manager", {{"path", file.string()}});
  ASSERT_TRUE(r) << r.error();
  // Same polling as started(): at most 500 waits of 10 ms.
  for (int i = 0; i < 500 && !fs::exists(bin / "xdg-open.args"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(bin / "xdg-open.args");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, t.home().string());

  // Points xdg_open at a missing program on the object that is already managed; the calls below
  // are expected to see the change.
  programs->xdg_open = (bin / "no-xdg-open").string();
  auto both_missing = t.invoke("show_item_in_file_manager", {{"path", file.string()}});
  ASSERT_FALSE(both_missing);
  EXPECT_EQ(both_missing.error(), "No such file or directory");
  auto folder = t.invoke("show_item_in_file_manager", {{"path", t.home().string()}});
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "No such file or directory");
}

// The real gdbus, with no session bus to reach, fails as it does on a machine without a desktop
// file manager; the folder opens instead.
TEST_F(FileManager, RealGdbusWithoutASessionBusFallsBackToTheFolder) {
  // A second app that starts the real gdbus from PATH, with the fixture's xdg-open script.
  TestApp real;
  real.app().manage(std::make_shared<lib::commands::FileManagerPrograms>(
      lib::commands::FileManagerPrograms{"gdbus", (bin_ / "xdg-open").string()}));
  const char* saved_bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved = saved_bus ? saved_bus : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (bin_ / "no-bus").string()).c_str(), 1);
  const fs::path file = t.home() / "pictures" / "shot.png";
  std::ofstream(file) << "x";
  auto r = real.invoke("show_item_in_file_manager", {{"path", file.string()}});
  // Waits for xdg-open before restoring the variable, because the fallback runs after the reply.
  auto opened = started("xdg-open");
  if (saved_bus) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(opened, Lines{(t.home() / "pictures").string()});
}

}  // namespace
