#pragma once
// Starting child processes from an argument vector: no shell, no quoting. Every child dies
// with this process (spawner.h).
#include <memory>
#include <string>
#include <vector>

#include "framework/core/result.h"
#include "framework/core/shared_child.h"

namespace framework {

enum class Stdio { Pipe, Null, Inherit };

struct Output {
  ExitStatus status;
  std::string stdout_data;
  std::string stderr_data;
};

class Command {
 public:
  // A program with a "/" is used as given; a bare name is looked up on PATH.
  explicit Command(std::string program, std::vector<std::string> args = {});

  Command& args(std::vector<std::string> args);
  Command& arg(std::string a);
  // Where the child's standard streams go; each returns the command for chaining.
  Command& set_stdin(Stdio s) {
    stdin_mode_ = s;
    return *this;
  }
  Command& set_stdout(Stdio s) {
    stdout_mode_ = s;
    return *this;
  }
  Command& set_stderr(Stdio s) {
    stderr_mode_ = s;
    return *this;
  }

  const std::string& program() const { return program_; }
  const std::vector<std::string>& arguments() const { return args_; }

  // Fails with the operating system's text when the program cannot be started.
  Result<std::shared_ptr<SharedChild>> spawn() const;
  // Runs to completion. Standard output and error are captured (Pipe) unless set to Null or
  // Inherit; standard input defaults to the null device unless set otherwise.
  Result<Output> output() const;

 private:
  std::string program_;
  std::vector<std::string> args_;
  Stdio stdin_mode_ = Stdio::Inherit;
  Stdio stdout_mode_ = Stdio::Inherit;
  Stdio stderr_mode_ = Stdio::Inherit;
};

}  // namespace framework
