#pragma once
// The child-process service: commands for programs shipped beside the executable.
#include <filesystem>
#include <string>

#include "framework/core/command.h"
#include "framework/core/result.h"

namespace framework::services {

class Shell {
 public:
  // Resolves `name` in the folder of the running executable, with standard input, output and
  // error all piped. Only resolving the executable's own folder can fail here; a missing or
  // unstartable file fails when the command is spawned, with the operating system's text.
  Result<Command> sidecar(const std::string& name) const;

  // The folder the sidecars are looked up in (the running executable's folder).
  static Result<std::filesystem::path> executable_dir();
};

}  // namespace framework::services
