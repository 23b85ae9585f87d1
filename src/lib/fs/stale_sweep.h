#pragma once
// The stale-file sweep of the `assets` directory: the regular files created longer ago than an
// age limit are deleted.
//
// delete_stale_files runs inside the calling command task and blocks it for each file-system
// call; it may run while other commands write into the same folder (nothing is locked).

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lib::fs {

// A point in time as a duration since 1 January 1970.
struct Timestamp {
  std::int64_t sec = 0;
  std::uint32_t nsec = 0;
};

struct EntryMetadata {
  bool regular_file = false;
  std::optional<Timestamp> birth;  // creation time, when the file system records one
};

// The operations a sweep makes, replaceable so that tests can set the reference time and inject
// faults. Entries are named relative to the descriptor of the swept folder. The defaults are the
// real clock (its coarse reading, the one birth times are stamped with), statx(2) without
// following links, and unlinkat(2).
struct SweepSystem {
  std::function<Timestamp()> now;
  std::function<std::expected<EntryMetadata, std::string>(int dir_fd, const std::string& name)>
      metadata;
  std::function<std::expected<void, std::string>(int dir_fd, const std::string& name)> remove;

  static SweepSystem real();
};

// True when a file born at `birth` is strictly older than max_age_ms at `reference`, to the
// nanosecond. A birth after the reference is never stale.
bool is_stale(Timestamp birth, Timestamp reference, std::uint64_t max_age_ms);

// Deletes the regular files of `directory` created strictly longer than max_age_ms before the
// one reference time taken at the start, and returns their paths in listing order. Folders are
// not entered, symbolic links, files without a birth time (or one before 1970) and the outputs
// that running jobs hold (live_outputs.h) are kept.
// `directory` itself must be a real folder: a symbolic link there (which could lead to any of
// the user's folders) fails with "<directory> is a symbolic link, not a folder: it is not
// swept.", and the folder is held open for the whole
// sweep, so a link swapped in meanwhile is not followed either. The first failure (listing, next
// entry, metadata, removal) ends the sweep with the operating system's text; files removed
// before it stay removed.
std::expected<std::vector<std::string>, std::string> delete_stale_files(
    std::string_view directory, std::uint64_t max_age_ms,
    const SweepSystem& system = SweepSystem::real());

}  // namespace lib::fs
