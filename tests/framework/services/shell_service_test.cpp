/*
 * Checks how the shell service finds sidecars. executable_dir must be the folder of the running
 * test binary. A sidecar named there resolves to that full path, and when spawned its stdin,
 * stdout and stderr are all piped. A sidecar that does not exist still resolves without error, and
 * fails only at spawn with the system's text.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "framework/services/shell.h"

namespace framework::services {
namespace {

TEST(ShellSidecar, ResolvesBesideTheRunningExecutableWithAllStreamsPiped) {
  auto dir = Shell::executable_dir();
  ASSERT_TRUE(dir.has_value());
  // The test executable's own folder is the sidecar folder.
  char self[4096];
  // readlink does not end the string with a NUL, so one byte of the buffer is held back for the
  // terminator written after it.
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  EXPECT_EQ(*dir, std::filesystem::path(self).parent_path());

  auto script = *dir / "vorthanex_test_sidecar";
  {
    std::ofstream f(script);
    f << "#!/bin/sh\nread line\necho \"got $line\"\necho err >&2\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  auto cmd = Shell().sidecar("vorthanex_test_sidecar");
  ASSERT_TRUE(cmd.has_value());
  EXPECT_EQ(cmd->program(), script.string());
  auto child = cmd->spawn();
  ASSERT_TRUE(child.has_value()) << child.error();
  auto in = (*child)->take_stdin();
  ASSERT_TRUE(in.has_value());
  ASSERT_TRUE(in->write_all("ping\n").has_value());
  // stdin is closed before the outputs are read to their end, so the child sees the end of its
  // input.
  in->close();
  EXPECT_EQ((*child)->take_stdout()->read_all().value(), "got ping\n");
  EXPECT_EQ((*child)->take_stderr()->read_all().value(), "err\n");
  EXPECT_TRUE((*child)->wait()->success());
  std::filesystem::remove(script);
}

TEST(ShellSidecar, MissingSidecarFailsOnlyWhenSpawned) {
  auto cmd = Shell().sidecar("vorthanex_missing_sidecar");
  ASSERT_TRUE(cmd.has_value());
  auto child = cmd->spawn();
  ASSERT_FALSE(child.has_value());
  EXPECT_EQ(child.error(), "No such file or directory");
}

}  // namespace
}  // namespace framework::services
