/*
 * Builds commands for programs in the running executable's folder, found by reading the Linux
 * /proc/self/exe link; each command's three standard streams are set to pipes.
 */
#include "framework/services/shell.h"

#include "framework/core/errors.h"

namespace framework::services {

Result<std::filesystem::path> Shell::executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(error_text(ec));
  if (!exe.has_parent_path()) return fail("could not find the folder of the running executable");
  return exe.parent_path();
}

Result<Command> Shell::sidecar(const std::string& name) const {
  auto dir = executable_dir();
  if (!dir) return fail(dir.error());
  Command cmd((*dir / name).string());
  cmd.set_stdin(Stdio::Pipe).set_stdout(Stdio::Pipe).set_stderr(Stdio::Pipe);
  return cmd;
}

}  // namespace framework::services
