// Paths a user or a page can hand the back end that are not plain files: a named pipe, a socket,
// a dangling link, a folder, a "%d" in the data folder, and texts FFmpeg would read as one of its
// protocols. Every command that reads a user's file answers each of them, and none waits for
// ever; a path holding a NUL reaches no command at all. Through the dispatcher, against Debian's
// FFmpeg.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "framework/core/unique_fd.h"
#include "framework/services/dialog_service.h"
#include "framework/services/fs_service.h"
#include "lib/commands/file_manager.h"
#include "video_support.h"

namespace {

using namespace video_test;
using namespace std::chrono_literals;

// A regular expression that matches `text` exactly.
std::string literal(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// The reply as text: a value's JSON, or "error: " and the message.
std::string reply_text(const framework::Result<Json>& r) {
  return r ? r->dump() : "error: " + r.error();
}

// The process's working folder for the life of the object: FFmpeg reads a relative path
// ("concat:...", "http:...", "-") against it.
class WorkingFolder {
 public:
  explicit WorkingFolder(const stdfs::path& dir) : before_(stdfs::current_path()) {
    stdfs::current_path(dir);
  }
  ~WorkingFolder() { stdfs::current_path(before_); }

 private:
  stdfs::path before_;
};

// A loopback TCP port that takes connections and never answers: an HTTP client that reached it
// would wait for ever.
class SilentServer {
 public:
  SilentServer() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&addr), length) != 0 ||
        ::listen(fd_.get(), 8) != 0 ||
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
      ADD_FAILURE() << "no loopback listener";
    }
    port_ = ntohs(addr.sin_port);
  }
  int port() const { return port_; }

 private:
  framework::UniqueFd fd_;
  int port_ = 0;
};

// A bound Unix socket at `path`, removed with the object.
class SocketFile {
 public:
  explicit SocketFile(const stdfs::path& path)
      : path_(path), fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    EXPECT_LT(path.string().size(), sizeof addr.sun_path);
    path.string().copy(addr.sun_path, sizeof addr.sun_path - 1);
    EXPECT_EQ(::bind(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  ~SocketFile() { ::unlink(path_.c_str()); }

 private:
  stdfs::path path_;
  framework::UniqueFd fd_;
};

TEST(OddPaths, EveryCommandThatReadsAUsersFileAnswersAndNoneHangs) {
  // The data folder holds "%d": FFmpeg's image writer would read it as a frame-number pattern.
  VideoApp t("vorthanex-%d-test");
  const stdfs::path home = t.home();
  const stdfs::path clip_in_pattern = home / "in %d" / "clip.mp4";
  stdfs::create_directories(clip_in_pattern.parent_path());
  stdfs::copy_file(clip("odd"), clip_in_pattern);

  const stdfs::path fifo = home / "pipe.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const SocketFile socket_file(home / "sock.mp4");
  const stdfs::path socket_path = home / "sock.mp4";
  const stdfs::path dangling = home / "dangling.mp4";
  stdfs::create_symlink(home / "gone.mp4", dangling);
  const stdfs::path folder = home / "album.png";
  stdfs::create_directory(folder);
  const stdfs::path plain = home / "plain.mp4";
  stdfs::copy_file(clip("odd"), plain);

  // Relative texts that FFmpeg's protocols would take, each naming a real file here as well, so
  // that the existence checks let them through to FFmpeg.
  const stdfs::path work = home / "work";
  stdfs::create_directories(work);
  for (const char* name : {"a.mp4", "b.mp4", "concat:a.mp4|b.mp4", "-"})
    stdfs::copy_file(clip("odd"), work / name);
  const SilentServer server;
  const std::string http = "http://127.0.0.1:" + std::to_string(server.port()) + "/clip.mp4";
  stdfs::create_directories(work / ("http:/127.0.0.1:" + std::to_string(server.port())));
  stdfs::copy_file(clip("odd"), work / http);
  const WorkingFolder in_work(work);

  const std::string pipe_text = "error: The path names a named pipe, not a file.";
  const std::string socket_text = "error: The path names a socket, not a file.";
  const std::string nulls = R"({"duration":null,"dimensions":null,"fps":null})";
  const std::string corrupted = "error: Video is corrupted.";
  const std::string thumbnail = R"(\{"id":"[-_0-9a-zA-Z]{21}","fileName":.*\})";
  const std::string video = R"(\{"fileName":"[-_0-9a-zA-Z]{21}\.mp4",.*\})";
  auto image = [](const stdfs::path& p) { return Json{{"imagePath", p.string()}}; };
  auto file = [](const stdfs::path& p) { return Json{{"filePath", p.string()}}; };
  auto move = [](const stdfs::path& from, const stdfs::path& to) {
    return Json{{"from", from.string()}, {"to", to.string()}};
  };
  auto path_arg = [](const std::string& p) { return Json{{"videoPath", p}}; };
  auto to_jpeg = [](const stdfs::path& p) {
    return Json{{"imagePath", p.string()}, {"convertToExtension", "jpeg"}};
  };

  struct Case {
    std::string what, command;
    Json args;
    std::string reply;    // a regular expression over reply_text
    bool writes = false;  // the reply's filePath must exist
  };
  const Case cases[] = {
      {"fifo", "compress_image", to_jpeg(fifo), literal(pipe_text)},
      {"fifo", "get_image_dimension", image(fifo), literal(pipe_text)},
      {"fifo", "get_file_metadata", file(fifo), literal(pipe_text)},
      {"fifo", "move_file", move(fifo, home / "moved.mp4"), literal(pipe_text)},
      {"fifo", "move_file", move(plain, fifo), literal(pipe_text)},
      {"fifo", "get_video_info", path_arg(fifo), literal(pipe_text)},
      {"fifo", "generate_video_thumbnail", path_arg(fifo), literal(pipe_text)},
      {"fifo", "compress_video", compress_request(fifo, "mp4"), literal(pipe_text)},

      {"socket", "compress_image", to_jpeg(socket_path), literal(socket_text)},
      {"socket", "get_image_dimension", image(socket_path), literal(socket_text)},
      {"socket", "get_file_metadata", file(socket_path), literal(socket_text)},
      {"socket", "move_file", move(socket_path, home / "moved.mp4"), literal(socket_text)},
      {"socket", "get_video_info", path_arg(socket_path), literal(socket_text)},
      {"socket", "generate_video_thumbnail", path_arg(socket_path), literal(socket_text)},
      {"socket", "compress_video", compress_request(socket_path, "mp4"), literal(socket_text)},

      {"dangling link", "compress_image", to_jpeg(dangling),
       literal("error: Source image does not exist.")},
      {"dangling link", "get_image_dimension", image(dangling),
       literal("error: Image does not exist in the given path.")},
      {"dangling link", "get_file_metadata", file(dangling),
       literal("error: File does not exist in the given path.")},
      {"dangling link", "move_file", move(dangling, home / "moved.mp4"),
       literal("error: No such file or directory")},
      {"dangling link", "get_video_info", path_arg(dangling),
       literal("error: File does not exist in given path.")},
      {"dangling link", "generate_video_thumbnail", path_arg(dangling),
       literal("error: File does not exist in given path.")},
      {"dangling link", "compress_video", compress_request(dangling, "mp4"), literal(corrupted)},

      {"folder", "compress_image",
       Json{{"imagePath", folder.string()}, {"convertToExtension", "png"}},
       literal("error: Compression failed: Unknown file type or file not found [10000]")},
      {"folder", "get_image_dimension", image(folder),
       literal("error: \"" + folder.string() + "\": Is a directory")},
      {"folder", "get_file_metadata", file(folder), literal("error: Is a directory")},
      {"folder", "move_file", move(folder, home / "moved.png"), literal("error: Is a directory")},
      {"folder", "get_video_info", path_arg(folder), literal(nulls)},
      {"folder", "generate_video_thumbnail", path_arg(folder), literal(corrupted)},
      {"folder", "compress_video", compress_request(folder, "mp4"), literal(corrupted)},

      {"%d folder", "get_video_info", path_arg(clip_in_pattern),
       R"(\{"duration":"00:00:02\.\d\d","dimensions":\[161,121\],"fps":25\.0\})"},
      {"%d folder", "generate_video_thumbnail", path_arg(clip_in_pattern), thumbnail, true},
      {"%d folder", "compress_video", compress_request(clip_in_pattern, "mp4"), video, true},

      {"concat:", "get_video_info", path_arg("concat:a.mp4|b.mp4"), literal(nulls)},
      {"concat:", "generate_video_thumbnail", path_arg("concat:a.mp4|b.mp4"), literal(corrupted)},
      {"concat:", "compress_video", compress_request("concat:a.mp4|b.mp4", "mp4"),
       literal(corrupted)},
      {"http:", "get_video_info", path_arg(http), literal(nulls)},
      {"http:", "generate_video_thumbnail", path_arg(http), literal(corrupted)},
      {"http:", "compress_video", compress_request(http, "mp4"), literal(corrupted)},
      {"-", "get_video_info", path_arg("-"), literal(nulls)},
      {"-", "generate_video_thumbnail", path_arg("-"), literal(corrupted)},
      {"-", "compress_video", compress_request("-", "mp4"), literal(corrupted)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + ": " + c.command);
    // A hang shows as the time-out's text instead of the expected reply.
    const auto reply = t.invoke(c.command, c.args, 30s);
    const std::string text = reply_text(reply);
    EXPECT_TRUE(std::regex_match(text, std::regex(c.reply))) << text;
    if (c.writes && reply) {
      EXPECT_TRUE(stdfs::exists((*reply)["filePath"].get<std::string>())) << text;
    }
  }
  EXPECT_TRUE(stdfs::exists(plain));
  // Whatever a faulty build left waiting on the pipe, let it go so the test ends.
  framework::UniqueFd release(::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  EXPECT_TRUE(no_children_within(10s));
}

// The native dialogs, as the user cancels them: the call's answer is null.
class CancelledDialogs : public framework::services::DialogBackend {
 public:
  int shown = 0;
  void open(const std::string&, const framework::services::OpenRequest&,
            std::function<void(std::vector<std::string>)> done) override {
    ++shown;
    done({});
  }
  void save(const std::string&, const framework::services::SaveRequest&,
            std::function<void(std::optional<std::string>)> done) override {
    ++shown;
    done(std::nullopt);
  }
};

std::string file_text(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// JSON lets a page put a NUL inside a string, and the system calls end a name at it: unrefused,
// "victim.jpg\u0000.tmp" names victim.jpg to every one of these commands.
TEST(OddPaths, APathHoldingANulIsRefusedBeforeAnyFileIsTouched) {
  VideoApp t;
  framework::services::register_fs_service(t.dispatcher());
  const auto dialogs = std::make_shared<CancelledDialogs>();
  framework::services::register_dialog_service(t.dispatcher(), dialogs);
  // Programs that cannot start: a reveal that got past the refusal would answer their error.
  t.app().manage(
      std::make_shared<lib::commands::FileManagerPrograms>(lib::commands::FileManagerPrograms{
          (t.home() / "no-gdbus").string(), (t.home() / "no-xdg-open").string()}));

  // A real JPEG (a thumbnail of the clip) that every command below would reach.
  auto thumbnail = t.invoke("generate_video_thumbnail", Json{{"videoPath", clip("odd").string()}});
  ASSERT_TRUE(thumbnail.has_value()) << thumbnail.error();
  const stdfs::path victim = t.home() / "victim.jpg";
  stdfs::rename((*thumbnail)["filePath"].get<std::string>(), victim);
  const std::string victim_bytes = file_text(victim);
  const stdfs::path source = t.home() / "source.jpg";
  std::ofstream(source) << "another picture";
  const auto with_nul = [](const stdfs::path& path, const std::string& tail) {
    return path.string() + std::string(1, '\0') + tail;
  };
  Json video = compress_request(clip("odd"), "mkv");
  video["videoPath"] = with_nul(clip("odd"), ".mkv");
  const stdfs::path data = t.app_data_dir();

  struct Case {
    std::string command;
    Json args;
    std::string key;         // the argument the error names
    std::string where = "";  // inside `options`: the member
  };
  const Case cases[] = {
      {"compress_video", video, "videoPath"},
      {"get_video_info", {{"videoPath", with_nul(clip("odd"), ".txt")}}, "videoPath"},
      {"generate_video_thumbnail", {{"videoPath", with_nul(clip("odd"), ".txt")}}, "videoPath"},
      {"compress_image",
       {{"imagePath", with_nul(victim, ".gif")}, {"convertToExtension", "png"}},
       "imagePath"},
      {"get_file_metadata", {{"filePath", with_nul(victim, ".txt")}}, "filePath"},
      {"get_image_dimension", {{"imagePath", with_nul(victim, ".png")}}, "imagePath"},
      {"move_file",
       {{"from", with_nul(victim, ".tmp")}, {"to", (t.home() / "moved.jpg").string()}},
       "from"},
      {"move_file", {{"from", source.string()}, {"to", with_nul(victim, ".tmp")}}, "to"},
      {"delete_file", {{"path", with_nul(victim, ".tmp")}}, "path"},
      {"create_directory", {{"path", with_nul(t.home() / "made", ".d")}}, "path"},
      {"show_item_in_file_manager", {{"path", with_nul(victim, ".x")}}, "path"},
      {"plugin:fs|read_dir", {{"path", with_nul(data / "assets", "x")}}, "path"},
      {"plugin:fs|read_file", {{"path", with_nul(data / "notes", ".x")}}, "path"},
      {"plugin:fs|read_text_file", {{"path", with_nul(data / "notes", ".x")}}, "path"},
      {"plugin:fs|exists", {{"path", with_nul(data / "notes", ".x")}}, "path"},
      {"plugin:fs|mkdir", {{"path", with_nul(data / "made", ".d")}, {"recursive", true}}, "path"},
      {"plugin:dialog|open",
       {{"options", {{"defaultPath", with_nul(t.home(), "x")}}}},
       "options",
       "`defaultPath`: "},
      {"plugin:dialog|save",
       {{"options", {{"defaultPath", with_nul(victim, ".png")}}}},
       "options",
       "`defaultPath`: "},
  };
  std::ofstream(data / "notes") << "notes";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.key);
    const auto reply = t.invoke(c.command, c.args, 30s);
    EXPECT_EQ(reply_text(reply), "error: invalid args `" + c.key + "` for command `" + c.command +
                                     "`: " + c.where +
                                     "the path holds a NUL character, which no file name can hold");
  }
  EXPECT_EQ(file_text(victim), victim_bytes);
  EXPECT_EQ(file_text(source), "another picture");
  EXPECT_FALSE(stdfs::exists(t.home() / "moved.jpg"));
  EXPECT_FALSE(stdfs::exists(t.home() / "made"));
  EXPECT_FALSE(stdfs::exists(data / "made"));
  EXPECT_TRUE(t.asset_names().empty());
  EXPECT_EQ(dialogs->shown, 0);
  EXPECT_TRUE(no_children_within(10s));
}

}  // namespace
