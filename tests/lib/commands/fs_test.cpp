// The file commands through the dispatcher, with JSON arguments as the page sends them, on real
// files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>

#include "image_fixtures.h"
#include "lib/fs/files.h"
#include "support/test_app.h"

namespace {

namespace fs = std::filesystem;
namespace fx = image_fixtures;
using framework::Json;
using framework::testing::TestApp;

class FileCommands : public ::testing::Test {
 protected:
  fs::path path(const std::string& name) const { return t.home() / "files" / name; }
  void SetUp() override { fs::create_directories(t.home() / "files"); }

  void write(const std::string& name, const std::string& content) const {
    fs::create_directories(path(name).parent_path());
    std::ofstream(path(name), std::ios::binary) << content;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The reply as text: a value's JSON, or "error: " and the message.
  std::string call(const std::string& command, Json args) {
    auto r = t.invoke(command, std::move(args));
    return r ? r->dump() : "error: " + r.error();
  }

  TestApp t;
};

// The MIME type follows the content, not the name: "archive." starts with a ZIP signature and gets
// application/zip with an empty extension, while the text file gets an empty MIME type. The
// extension keeps its case ("JPG"). Sizes are byte counts: "not a picture\n" is 14 and "PK\x03\x04
// and the rest" is 4 + 13 = 17.
TEST_F(FileCommands, MetadataReportsNameTypeExtensionAndSize) {
  fx::write_photo(path("photo.JPG"));
  write("notes.txt", "not a picture\n");
  write("archive.", "PK\x03\x04 and the rest");
  fs::create_symlink(path("photo.JPG"), path("shortcut.lnk"));
  // The photo's size depends on the fixture writer, so it is measured here rather than written
  // out. The link case reuses it because the link reports its target's size.
  const auto photo_size = std::to_string(fs::file_size(path("photo.JPG")));

  struct Case {
    std::string name;
    std::string reply;
  };
  const Case cases[] = {
      {"photo.JPG",
       R"({"path":")" + path("photo.JPG").string() +
           R"(","fileName":"photo.JPG","mimeType":"image/jpeg","extension":"JPG","size":)" +
           photo_size + "}"},
      {"notes.txt", R"({"path":")" + path("notes.txt").string() +
                        R"(","fileName":"notes.txt","mimeType":"","extension":"txt","size":14})"},
      {"archive.",
       R"({"path":")" + path("archive.").string() +
           R"(","fileName":"archive.","mimeType":"application/zip","extension":"","size":17})"},
      // The link's own name, the target's content and size.
      {"shortcut.lnk",
       R"({"path":")" + path("shortcut.lnk").string() +
           R"(","fileName":"shortcut.lnk","mimeType":"image/jpeg","extension":"lnk","size":)" +
           photo_size + "}"},
  };
  // Each reply is compared as whole JSON text, so both the values and the key order (path,
  // fileName, mimeType, extension, size) must match.
  for (const auto& c : cases) {
    EXPECT_EQ(call("get_file_metadata", {{"filePath", path(c.name).string()}}), c.reply);
  }
}

// A dangling link and an empty path get the same reply as an absent file. A leading-dot name such
// as ".profile" counts as having no extension, like "README". The folder's reply is the system's
// text for EISDIR.
TEST_F(FileCommands, MetadataFailuresAreAnsweredWithAMessage) {
  write("README", "read me");
  write(".profile", "export A=1");
  fs::create_directories(path("album"));
  fs::create_symlink(path("gone.png"), path("dangling.png"));
  const std::pair<std::string, std::string> cases[] = {
      {path("missing.png").string(), "error: File does not exist in the given path."},
      {path("dangling.png").string(), "error: File does not exist in the given path."},
      {path("album").string(), "error: Is a directory"},
      {path("README").string(), "error: The file name has no extension."},
      {path(".profile").string(), "error: The file name has no extension."},
      {"", "error: File does not exist in the given path."},
  };
  for (const auto& [p, reply] : cases)
    EXPECT_EQ(call("get_file_metadata", {{"filePath", p}}), reply) << p;
}

// The format is chosen by the file name. PNG bytes named .jpg go to the JPEG reader and fail, and
// a file with no extension is refused with its quoted path.
TEST_F(FileCommands, ImageDimensionComesFromTheHeaderOfTheNamedFormat) {
  fx::write_photo(path("photo.png"), {.width = 31, .height = 17});
  fx::write_photo(path("turned.jpg"), {.width = 31, .height = 17, .orientation = 6});
  fs::copy_file(path("photo.png"), path("png-named.jpg"));
  fs::copy_file(path("photo.png"), path("noextension"));
  fs::copy_file(fx::kept("huge_header.png"), path("huge.png"));
  EXPECT_EQ(call("get_image_dimension", {{"imagePath", path("photo.png").string()}}), "[31,17]");
  // As the picture displays: the orientation tag turns it a quarter.
  EXPECT_EQ(call("get_image_dimension", {{"imagePath", path("turned.jpg").string()}}), "[17,31]");
  // huge.png's header claims 100000 x 100000, and the answer still comes back. The dimension is
  // taken from the header without decoding the pixels.
  EXPECT_EQ(call("get_image_dimension", {{"imagePath", path("huge.png").string()}}),
            "[100000,100000]");
  EXPECT_EQ(call("get_image_dimension", {{"imagePath", path("missing.png").string()}}),
            "error: Image does not exist in the given path.");

  const std::string misnamed =
      call("get_image_dimension", {{"imagePath", path("png-named.jpg").string()}});
  // Only a substring is checked, because the rest of the message comes from the JPEG decoder.
  EXPECT_NE(misnamed.find("Not a JPEG file"), std::string::npos) << misnamed;
  EXPECT_EQ(call("get_image_dimension", {{"imagePath", path("noextension").string()}}),
            "error: \"" + path("noextension").string() + "\" is not a known image file format");
}

// Moving onto an existing file must truncate it and apply the source's mode. The later steps move
// to a fresh name and then onto a chain of links.
TEST_F(FileCommands, MoveReplacesTheTargetWithTheSourcesContentAndPermissions) {
  write("result.png", "new content");
  // This content is longer than the new content, so any tail left behind by a missing truncation
  // would show in the read below.
  write("saved/old.png", "old content that is longer than the new one");
  fs::permissions(path("result.png"), fs::perms(0640));
  EXPECT_EQ(call("move_file",
                 {{"from", path("result.png").string()}, {"to", path("saved/old.png").string()}}),
            "null");
  EXPECT_FALSE(fs::exists(path("result.png")));
  EXPECT_EQ(read(path("saved/old.png")), "new content");
  // 0640 differs from the mode write() gives, so the check shows the mode came from the source.
  EXPECT_EQ(fs::status(path("saved/old.png")).permissions(), fs::perms(0640));

  EXPECT_EQ(call("move_file",
                 {{"from", path("saved/old.png").string()}, {"to", path("fresh.png").string()}}),
            "null");
  EXPECT_EQ(read(path("fresh.png")), "new content");
  EXPECT_FALSE(fs::exists(path("saved/old.png")));

  // Onto a link (a relative one, through a second link): the file it points to is replaced and
  // both links stay links.
  write("saved/real.png", "old");
  // A relative link target resolves against the link's own folder (files/), not against the
  // working directory.
  fs::create_symlink("saved/real.png", path("first.png"));
  fs::create_symlink(path("first.png"), path("second.png"));
  EXPECT_EQ(call("move_file",
                 {{"from", path("fresh.png").string()}, {"to", path("second.png").string()}}),
            "null");
  EXPECT_EQ(read(path("saved/real.png")), "new content");
  EXPECT_TRUE(fs::is_symlink(path("first.png")));
  EXPECT_TRUE(fs::is_symlink(path("second.png")));
  EXPECT_FALSE(fs::exists(path("fresh.png")));
}

// A file-size limit below the source's size makes the copy fail part-way through.
TEST_F(FileCommands, AMoveThatRunsOutOfRoomLeavesBothFilesAsTheyWere) {
  // Files may grow to 64 KiB only, as on a nearly full disk; the copy fails part-way.
  const std::string content(256 * 1024, 'v');
  write("video.mp4", content);
  write("saved/video.mp4", "the earlier save");
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // When SIGXFSZ is ignored, a write past the limit returns EFBIG instead of ending the process.
  // Its strerror text is the expected reply.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);  // a write past it fails with EFBIG
  struct rlimit small = before;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string reply = call("move_file", {{"from", path("video.mp4").string()},
                                               {"to", path("saved/video.mp4").string()}});
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(reply, "error: File too large");
  // EXPECT_TRUE on a comparison keeps gtest from printing the 256 KiB strings on failure.
  EXPECT_TRUE(read(path("video.mp4")) == content) << "the source changed";
  EXPECT_TRUE(read(path("saved/video.mp4")) == "the earlier save") << "the old target changed";
  // Only the old target may remain in saved/, so a partial working file must not survive the
  // failed copy.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(path("saved"))) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"video.mp4"});
}

// Every route that names the same file (the same path, a symlink, a hard link) must leave the
// content untouched and still reply with success.
TEST_F(FileCommands, MoveOntoItselfLeavesTheFileAlone) {
  write("keep.png", "precious");
  fs::create_symlink(path("keep.png"), path("alias.png"));
  fs::create_hard_link(path("keep.png"), path("other-name.png"));
  for (const auto* to : {"keep.png", "alias.png", "other-name.png"}) {
    SCOPED_TRACE(to);
    EXPECT_EQ(call("move_file", {{"from", path("keep.png").string()}, {"to", path(to).string()}}),
              "null");
    EXPECT_EQ(read(path("keep.png")), "precious");
  }
  // Through the link the other way round: the link is the source and stays too.
  EXPECT_EQ(
      call("move_file", {{"from", path("alias.png").string()}, {"to", path("keep.png").string()}}),
      "null");
  EXPECT_EQ(read(path("keep.png")), "precious");
  EXPECT_TRUE(fs::is_symlink(path("alias.png")));
  EXPECT_EQ(read(path("other-name.png")), "precious");

  // A copy onto itself is no success: nothing was copied.
  for (const auto* to : {"keep.png", "alias.png", "other-name.png"}) {
    SCOPED_TRACE(to);
    // The library call is checked directly because move_file answers "null" in these cases, while
    // the copy itself reports that the two names are the same file.
    auto copied = lib::fs::copy_file(path("keep.png"), path(to));
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), "The source and the target are the same file.");
    EXPECT_EQ(read(path("keep.png")), "precious");
  }
}

// After each failed move the source is read again to show it was neither removed nor truncated.
TEST_F(FileCommands, FailedMoveLeavesTheSourceInPlace) {
  write("result.png", "result");
  fs::create_directories(path("folder"));
  const std::pair<std::string, std::string> cases[] = {
      {path("missing-folder/result.png").string(), "error: No such file or directory"},
      {path("folder").string(), "error: Is a directory"},
  };
  for (const auto& [to, reply] : cases) {
    EXPECT_EQ(call("move_file", {{"from", path("result.png").string()}, {"to", to}}), reply);
    EXPECT_EQ(read(path("result.png")), "result");
  }
  // When the source is missing, no target may be created either.
  EXPECT_EQ(
      call("move_file", {{"from", path("nothing.png").string()}, {"to", path("x.png").string()}}),
      "error: No such file or directory");
  EXPECT_FALSE(fs::exists(path("x.png")));
  // A folder as the source is refused before the target is created or truncated.
  write("target.png", "keep me");
  EXPECT_EQ(
      call("move_file", {{"from", path("folder").string()}, {"to", path("target.png").string()}}),
      "error: Is a directory");
  EXPECT_EQ(read(path("target.png")), "keep me");
}

// Deleting a link removes only the link, and its target stays. A second delete of the same path
// fails with the system's ENOENT text.
TEST_F(FileCommands, DeleteRemovesFilesAndLinksButNotFolders) {
  write("a.png", "a");
  write("target.png", "t");
  fs::create_symlink(path("target.png"), path("link.png"));
  fs::create_directories(path("folder"));
  EXPECT_EQ(call("delete_file", {{"path", path("a.png").string()}}), "null");
  EXPECT_FALSE(fs::exists(path("a.png")));
  EXPECT_EQ(call("delete_file", {{"path", path("link.png").string()}}), "null");
  EXPECT_FALSE(fs::is_symlink(path("link.png")));
  EXPECT_TRUE(fs::exists(path("target.png")));
  EXPECT_EQ(call("delete_file", {{"path", path("a.png").string()}}),
            "error: No such file or directory");
  // A folder is refused with the EISDIR text and is left in place.
  EXPECT_EQ(call("delete_file", {{"path", path("folder").string()}}), "error: Is a directory");
  EXPECT_TRUE(fs::is_directory(path("folder")));
}

// Missing parents are created along the way, and a folder that already exists counts as success.
TEST_F(FileCommands, CreateDirectoryMakesEveryMissingParent) {
  write("plain.txt", "x");
  EXPECT_EQ(call("create_directory", {{"path", path("Vorthanex Output/a/b").string()}}), "null");
  EXPECT_TRUE(fs::is_directory(path("Vorthanex Output/a/b")));
  EXPECT_EQ(call("create_directory", {{"path", path("Vorthanex Output").string()}}), "null");
  // A plain file in the middle of the path gives ENOTDIR, and a plain file at the path itself
  // gives EEXIST.
  EXPECT_EQ(call("create_directory", {{"path", path("plain.txt/sub").string()}}),
            "error: Not a directory");
  EXPECT_EQ(call("create_directory", {{"path", path("plain.txt").string()}}), "error: File exists");
}

}  // namespace
