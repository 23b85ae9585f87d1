// Inputs that change while they are read. Each case runs in a child process of its own (a death
// test), since the fault it provokes ends the process when it is not handled.
#include "optimizer/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>

#include "optimizer_support.h"

namespace optimizer {
namespace {

using testing::TempDir;

constexpr uint64_t kMapped = InputFile::kReadWholeBytes + (16u << 20);

// A sparse file past the mapping threshold, 0xAB in its first and last page.
std::filesystem::path big_file(const TempDir& dir, const std::string& name) {
  const auto path = dir / name;
  const std::vector<uint8_t> marks(4096, 0xAB);
  testing::write_bytes(path, marks);
  std::filesystem::resize_file(path, kMapped);
  const int fd = ::open(path.c_str(), O_WRONLY);
  EXPECT_EQ(::pwrite(fd, marks.data(), marks.size(), static_cast<off_t>(kMapped - 4096)), 4096);
  ::close(fd);
  return path;
}

class ChangingInput : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  TempDir dir;
};

TEST_F(ChangingInput, AMappedFileTruncatedWhileReadReadsAsZerosAndSaysItChanged) {
  const auto path = big_file(dir, "big.bin");
  auto read_while_truncated = [&] {
    auto in = open_input(path);
    if (!in || !in->mapped() || in->changed()) std::_Exit(2);
    const auto bytes = in->bytes();
    if (::truncate(path.c_str(), 4096) != 0) std::_Exit(3);
    const uint8_t kept = bytes[100], gone = bytes[bytes.size() - 1];
    const bool changed = in->changed();
    in->release();
    // Still known after the memory is given back: callers ask once decoding is over.
    std::_Exit(kept == 0xAB && gone == 0 && changed && in->changed() ? 0 : 4);
  };
  EXPECT_EXIT(read_while_truncated(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ChangingInput, AnUntouchedMappedFileIsNotChanged) {
  const auto path = big_file(dir, "big.bin");
  auto in = open_input(path);
  ASSERT_TRUE(in && in->mapped());
  EXPECT_EQ(in->bytes()[in->bytes().size() - 1], 0xAB);
  EXPECT_FALSE(in->changed());
}

// The handler answers faults inside watched inputs only: any other SIGBUS still ends the process.
TEST_F(ChangingInput, AFaultOutsideAWatchedInputStillEndsTheProcess) {
  const auto watched = big_file(dir, "watched.bin");
  const auto other = big_file(dir, "other.bin");
  auto fault_elsewhere = [&] {
    ::alarm(20);                    // a handler that swallowed the fault would retry it forever
    auto in = open_input(watched);  // the handler is installed from here on
    if (!in || !in->mapped()) std::_Exit(2);
    const int fd = ::open(other.c_str(), O_RDONLY);
    void* map = ::mmap(nullptr, kMapped, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED || ::ftruncate(::open(other.c_str(), O_WRONLY), 0) != 0) std::_Exit(3);
    const volatile uint8_t* p = static_cast<const uint8_t*>(map);
    (void)p[kMapped - 1];
    std::_Exit(0);
  };
  EXPECT_EXIT(fault_elsewhere(), ::testing::KilledBySignal(SIGBUS), "");
}

}  // namespace
}  // namespace optimizer
