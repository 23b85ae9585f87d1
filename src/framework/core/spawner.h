#pragma once
// Starts child processes that die with this process.
//
// A child gets SIGKILL as soon as this process ends, however it ends (a crash, SIGKILL, the
// session closing): nobody would read its output or stop it any more, and an encode would run
// on to its end. The kernel sends that signal when the *thread* that started the child ends,
// not the whole process, so every child is started by one thread of this module that lives as
// long as the process, whichever thread asks for it. A pool worker that starts a child and
// exits later therefore leaves the child running.
//
// Threading: callable from any thread; starts are done one at a time, each in well under a
// millisecond. A process forked from this one (without exec) cannot start children here.
#include <array>
#include <string>
#include <vector>

#include "framework/core/result.h"

namespace framework {

struct SpawnRequest {
  // A program with a "/" is used as given; a bare name is looked up on PATH as execvp does.
  std::string program;
  std::vector<std::string> args;  // after the program name
  // The descriptor that becomes the child's standard input, output and error, or -1 to keep
  // this process's. Each must be above 2, so that no dup2 overwrites another's source.
  std::array<int, 3> stdio{-1, -1, -1};
};

// The pid of the started child (an unreaped child of this process, the caller's to reap), or
// the operating system's text for why the program could not be started.
Result<int> spawn_process(const SpawnRequest& request);

}  // namespace framework
