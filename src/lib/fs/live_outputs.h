#pragma once
// The outputs that running jobs are writing into the `assets` directory, process-wide. A job
// holds its output's path for as long as its writer may still write it; the sweeps leave a held
// path alone, so clearing the cache while a compression runs does not unlink the file FFmpeg is
// writing into (which would leave the job answering with a name that no longer exists).
//
// Paths are compared as texts after lexical normalisation: the job and the sweep must name the
// folder the same way (both use the runner's display text of `assets`). Any thread.

#include <filesystem>
#include <functional>
#include <string>

namespace lib::fs {

class LiveOutput {
 public:
  // Holds `path` until destroyed. The same path may be held more than once (two jobs with one
  // name); it stays held until the last holder lets go.
  explicit LiveOutput(std::filesystem::path path);
  ~LiveOutput();
  LiveOutput(const LiveOutput&) = delete;
  LiveOutput& operator=(const LiveOutput&) = delete;

 private:
  std::string key_;
};

// Runs `remove` unless `path` is held, and says whether it ran. Holding a path waits while a
// removal runs, so a job that holds its output before its writer opens it never has that file
// removed under it.
bool remove_unless_live(const std::filesystem::path& path, const std::function<void()>& remove);

}  // namespace lib::fs
