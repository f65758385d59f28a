#pragma once

// The archiver's host file operations: opening without waiting or following
// a last link, temporary files beside the archive and putting them in place.
// One body per host (archive_host-posix.cpp, ...); the archive logic sees
// only this.

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace zephlist {

// Why a host operation failed, with the host's own words for it.
struct HostFault {
  enum class Kind { missing, symbolic_link, not_regular, other };
  Kind kind = Kind::other;
  std::string text;
};

template <typename T>
using HostOutcome = std::variant<T, HostFault>;

struct FileFacts {
  std::uint64_t size = 0;
  std::time_t modified = 0;
  unsigned permissions = 0;  // the permission bits only: never set-user-ID, set-group-ID or sticky
};

// An open host file, closed when dropped.
class HostFile {
 public:
  HostFile() = default;
  HostFile(HostFile&& other) noexcept : handle_(other.handle_) { other.handle_ = closed; }
  HostFile& operator=(HostFile&& other) noexcept;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  ~HostFile();

  // Reads the next bytes; 0 at the end.
  HostOutcome<std::size_t> read(std::span<unsigned char> buffer);
  // Reads at offset; fewer bytes than asked only at the end.
  HostOutcome<std::size_t> read_at(std::uint64_t offset, std::span<unsigned char> buffer);
  // Writes all the bytes at offset.
  std::optional<HostFault> write_at(std::uint64_t offset, std::span<const unsigned char> bytes);
  HostOutcome<FileFacts> facts();

 private:
  friend struct HostAccess;
  static constexpr std::intptr_t closed = -1;
  explicit HostFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = closed;  // the host's descriptor or handle
};

// A file that becomes the new archive once put in place. It has no name in
// the directory where the host allows that; otherwise a name that a later run
// recognises as left behind and removes. Dropped before it is placed, it is
// gone.
class TemporaryFile {
 public:
  TemporaryFile(TemporaryFile&&) noexcept = default;
  TemporaryFile& operator=(TemporaryFile&&) noexcept = default;
  ~TemporaryFile();

  HostFile& file() { return file_; }

 private:
  friend struct HostAccess;
  friend class ArchiveLocation;
  TemporaryFile(HostFile file, std::string name) : file_(std::move(file)), name_(std::move(name)) {}
  HostFile file_;
  HostFile directory_;  // where a named one lies
  std::string name_;    // empty while it has no name
};

// The directory holding an archive and the archive's name in it. Links among
// the directories are followed; the archive itself is never a link.
class ArchiveLocation {
 public:
  static HostOutcome<ArchiveLocation> open(const std::string& archive_path);

  // The archive as it is now, read only. A link, a FIFO or anything but a
  // regular file is refused without waiting; kind missing when there is none.
  HostOutcome<HostFile> open_archive();
  // A new empty file in the archive's directory, with the given permissions
  // (the host's default ones for a new file when none). Leftovers of runs
  // that ended before putting theirs in place are removed first.
  HostOutcome<TemporaryFile> create_temporary(std::optional<unsigned> permissions);
  // The same with a name, the way used where unnamed files are not supported.
  HostOutcome<TemporaryFile> create_named_temporary(std::optional<unsigned> permissions);
  // Replaces the archive with the file in one step: a reader sees the old
  // archive or the new one, never a part.
  std::optional<HostFault> put_in_place(TemporaryFile& file);

 private:
  ArchiveLocation(HostFile directory, std::string name) : directory_(std::move(directory)), name_(std::move(name)) {}
  void remove_leftovers();
  HostFile directory_;
  std::string name_;
};

// A file the archiver reads: a regular file (links followed), opened without
// waiting on a FIFO or device.
HostOutcome<HostFile> open_input(const std::string& path);

// Standard input, for reading the comment.
HostFile standard_input();

// How many processors this process may run on; at least 1.
unsigned usable_processors();

// Makes a write beyond the process's file size limit fail with an error
// instead of ending the process.
void let_oversized_writes_fail();

}  // namespace zephlist
