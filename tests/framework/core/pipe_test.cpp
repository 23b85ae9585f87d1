// A pipe's lines and the rest of its stream, over real pipes: what read_line buffered is never
// lost to read_all, and a closed or moved-from pipe never reads its old descriptor's number.
#include "framework/core/pipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace {

using framework::Pipe;

// The read end of a fresh pipe that holds `data`, its write end closed.
Pipe holding(const std::string& data) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe2";
  EXPECT_EQ(::write(fds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(fds[1]);
  return Pipe(fds[0]);
}

TEST(Pipe, LinesLoseTheirLineFeedKeepACarriageReturnAndTheLastPieceCounts) {
  Pipe pipe = holding("one\r\ntwo\n\nlast");
  EXPECT_EQ(pipe.read_line(), "one\r");
  EXPECT_EQ(pipe.read_line(), "two");
  EXPECT_EQ(pipe.read_line(), "");
  EXPECT_EQ(pipe.read_line(), "last");
  EXPECT_EQ(pipe.read_line(), std::nullopt);
  EXPECT_EQ(pipe.read_line(), std::nullopt);
}

TEST(Pipe, ReadAllAfterALineGivesEverythingThatFollowsIt) {
  Pipe pipe = holding("header\nbody 1\nbody 2");
  ASSERT_EQ(pipe.read_line(), "header");
  auto rest = pipe.read_all();
  ASSERT_TRUE(rest.has_value()) << rest.error();
  EXPECT_EQ(*rest, "body 1\nbody 2");
  EXPECT_EQ(pipe.read_line(), std::nullopt);
}

TEST(Pipe, AClosedOrMovedFromPipeReadsOnlyWhatItHadBuffered) {
  Pipe pipe = holding("a\nb\nc");
  ASSERT_EQ(pipe.read_line(), "a");
  const int number = pipe.fd();
  pipe.close();
  // The next pipe most likely gets the closed descriptor's number; its data is not ours.
  Pipe other = holding("not ours\n");
  EXPECT_EQ(other.fd(), number) << "fixture: the number was not reused";
  EXPECT_EQ(pipe.read_line(), "b");
  EXPECT_EQ(pipe.read_line(), "c");
  EXPECT_EQ(pipe.read_line(), std::nullopt);

  Pipe moved = std::move(other);
  EXPECT_EQ(other.read_line(), std::nullopt);
  EXPECT_EQ(moved.read_line(), "not ours");
}

}  // namespace
