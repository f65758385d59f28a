#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "host/files.h"

namespace zephlist::testing {

// A host file system held in memory, for tests that must not touch the disk.
// Paths are absolute and "/"-separated; "/" always exists. It behaves as the
// POSIX body does where the DOS file layer can tell: a file removed or
// replaced while open stays readable through its handle, a missing directory
// on the way is not_found and a file on the way path_not_found. Its clock
// stands still unless a test moves it; a directory is stamped with the clock
// whenever a name in it is added or removed.
//
// It also keeps what a power cut would leave, as a disk does: a file's bytes
// as of its last flush, a directory's names as of the directory's last flush.
// Only put_in_place flushes (the temporary before, its directory after), as
// the real bodies do; what the test sets up counts as flushed.
//
// Links with owners, which a test makes, are followed by the link rule
// (host/link_rule.h) as the POSIX body follows them below a drive's folder;
// the run is root, and every folder is root's unless a test says otherwise.
class MemoryHostFiles : public HostFiles {
 public:
  MemoryHostFiles() { directories_.emplace("/", Stamp{clock_, clock_, 1, next_node_++}); }

  void advance_clock(std::int64_t nanoseconds) { clock_ += nanoseconds; }
  // A file-size limit, as the POSIX host has under `ulimit -f`: a write
  // reaching past it is short, one starting at or past it fails (no_space).
  void limit_file_size(std::int64_t limit) { size_limit_ = limit; }

  // Set-up and inspection, bypassing handles; parents are created as needed.
  void make_directory(const std::string& path, std::uint32_t owner = 0);
  // A symbolic link at path to the absolute path target.
  void make_link(const std::string& path, const std::string& target, std::uint32_t owner);
  void write_file(const std::string& path, std::string_view bytes);
  std::string read_file(const std::string& path) const;  // "" when absent
  bool exists(const std::string& path) const;
  // Every file below a directory with its bytes, by path relative to it.
  std::map<std::string, std::string> files_below(const std::string& directory) const;
  std::size_t open_handles() const { return handles_.size(); }
  // The disk as it comes back after a power cut now: only what was flushed,
  // no handle open.
  MemoryHostFiles after_power_cut() const;

  HostResult<HostHandle> open(const std::string& host_path, OpenMode mode, LastLink last_link) override;
  HostResult<std::size_t> read_at(HostHandle file, std::span<unsigned char> buffer, std::int64_t offset) override;
  HostResult<std::size_t> write_at(HostHandle file, std::span<const unsigned char> bytes,
                                   std::int64_t offset) override;
  HostResult<std::size_t> append(HostHandle file, std::span<const unsigned char> bytes) override;
  HostResult<std::int64_t> length(HostHandle file) override;
  HostError shorten(HostHandle file, std::int64_t length) override;
  HostError close(HostHandle file) override;
  HostResult<HostHandle> create_temporary(const std::string& host_path) override;
  HostError put_in_place(HostHandle temporary, const std::string& host_path) override;
  HostResult<Status> status(const std::string& host_path) override;
  HostResult<Status> handle_status(HostHandle file) override;
  HostResult<std::vector<std::string>> list_directory(const std::string& host_path) override;
  HostError remove(const std::string& host_path) override;
  std::int64_t clock() override { return clock_; }
  std::int64_t file_size_limit() override { return size_limit_; }
  std::string null_device() const override { return "/dev/null"; }

 private:
  using Bytes = std::shared_ptr<std::string>;
  struct Handle {
    Bytes bytes;  // nullptr: the null device
    bool readable;
    bool writable;
  };
  // The path with the links on its way, and in its last component when
  // asked, replaced by what they name, as the link rule lets them be.
  HostResult<std::string> resolved(const std::string& path, bool follow_last) const;
  HostResult<std::string> resolved(const std::string& path, LastLink last_link) const {
    return resolved(path, last_link == LastLink::follow);
  }
  // Why path's parent cannot hold a file, or none.
  HostError parent_error(const std::string& path) const;
  Handle* find(HostHandle file);
  // The bytes of a write at offset that the file-size limit lets through.
  HostResult<std::span<const unsigned char>> within_limit(std::span<const unsigned char> bytes,
                                                          std::int64_t offset) const;
  // A name in path's parent was added or removed.
  void touch_parent(const std::string& path);
  // The directory's names as they are now become what a power cut leaves.
  void flush_directory(const std::string& directory);

  std::map<std::string, Bytes> files_;
  std::map<std::string, Bytes> flushed_names_;  // the files_ a power cut leaves
  std::map<Bytes, std::string> flushed_bytes_;  // a file's bytes as of its last flush; none: empty
  std::map<std::string, Stamp> directories_;
  struct Link {
    std::string target;
    std::uint32_t owner;
  };
  std::map<std::string, Link> links_;
  std::map<std::string, std::uint32_t> owners_;  // of folders; root's when absent
  std::map<std::intptr_t, Handle> handles_;
  // Temporary files not yet put in place, by handle.
  std::set<std::intptr_t> temporaries_;
  std::intptr_t next_handle_ = 3;
  std::int64_t clock_ = 1'700'000'000'000'000'000;  // November 2023
  std::int64_t size_limit_ = std::numeric_limits<std::int64_t>::max();
  std::uint64_t next_node_ = 2;
};

}  // namespace zephlist::testing
