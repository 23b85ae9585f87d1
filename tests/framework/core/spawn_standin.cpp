// A process that starts a child the way the application does, through Command, from a thread
// that then ends, prints the child's pid and waits to be killed.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <thread>

#include "framework/core/command.h"

int main() {
  std::shared_ptr<framework::SharedChild> child;
  std::thread([&] {
    auto started = framework::Command("sleep", {"60"}).set_stdin(framework::Stdio::Null).spawn();
    if (started) child = *started;
  }).join();
  if (!child) return 1;
  std::printf("%d\n", child->pid());
  std::fflush(stdout);
  for (;;) ::pause();
}
