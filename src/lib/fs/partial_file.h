#pragma once
// The file a copy writes beside its target until the copy is whole, and the removal of those
// that copies killed part-way left behind.
//
// A partial file is the hidden ".vorthanex-" followed by six random letters and digits, in the
// target's folder (a user's folder, for a move). Its copy holds an exclusive lock (flock) on it
// from its creation to the rename; the kernel drops the lock with the process, so a copy that is
// killed leaves the file unlocked. Before it writes, a copy removes from its folder each file
// that is surely such a leftover: a regular file (not a link) of this user under that name,
// unchanged for kStaleAfter, whose lock nobody holds. The wait spares a copy whose file system
// refuses the lock and so cannot show it is alive; such a copy changes its file all the time.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "framework/core/result.h"
#include "framework/core/unique_fd.h"

namespace lib::fs {

inline constexpr std::chrono::seconds kStaleAfter{60};

// ".vorthanex-" and six letters or digits, nothing else.
bool is_partial_name(std::string_view name);

// Removes the stale partial files of `folder`, as above. Tidying only: a folder that cannot be
// listed, or a file that cannot be removed, is left as it is, silently.
void remove_stale_partials(const std::filesystem::path& folder);

// remove_stale_partials before a copy into `folder`, unless this process listed that folder
// within the last kStaleAfter: a folder of many thousand entries is then listed once a minute,
// not at every copy of a batch, and a leftover too young at one listing is stale by the next.
void tidy_partials(const std::filesystem::path& folder);

// A fresh partial file, locked, removed again when the object goes unless commit() renamed it.
class PartialFile {
 public:
  // Creates the file in `folder` with the permission bits `mode`. Failures are the operating
  // system's text.
  static framework::Result<PartialFile> create(const std::filesystem::path& folder, mode_t mode);

  PartialFile(PartialFile&& other) noexcept
      : path_(std::exchange(other.path_, {})),
        out_(std::move(other.out_)),
        lock_(std::move(other.lock_)),
        committed_(other.committed_) {}
  PartialFile& operator=(PartialFile&&) = delete;
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  ~PartialFile();

  int fd() const { return out_.get(); }
  const std::string& path() const { return path_; }

  // Flushes the content to the disk and closes the descriptor written through, checking both
  // (some file systems report a failed write only at close). The lock stays until commit().
  framework::Status finish();
  // Renames the file onto `target` (after finish()) and releases the lock.
  framework::Status commit(const std::string& target);

 private:
  PartialFile(std::string path, framework::UniqueFd out, framework::UniqueFd lock)
      : path_(std::move(path)), out_(std::move(out)), lock_(std::move(lock)) {}

  std::string path_;
  framework::UniqueFd out_;
  framework::UniqueFd lock_;  // the same open file as out_, so the lock outlives out_'s close
  bool committed_ = false;
};

}  // namespace lib::fs
