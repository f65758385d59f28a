#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zephlist {

// The host's file operations that the DOS file layer is built on. This is the
// one seam where tests fake them or make one of them fail. Every operation
// returns a non-negative result, or minus the host error number.
class HostFiles {
 public:
  virtual ~HostFiles() = default;

  // open(2) with the given flags; the descriptor is always close-on-exec. A
  // directory is refused with EISDIR also when opened read-only, as the
  // write modes are.
  virtual int open(const std::string& host_path, int flags, unsigned mode) = 0;
  // Reads up to buffer.size() bytes at offset; fewer only at the end of file.
  virtual std::int64_t read_at(int fd, std::span<unsigned char> buffer, std::int64_t offset) = 0;
  // Writes the bytes at offset; a result smaller than the size is a short write.
  // At at_end they go to the file's end as it is at that moment, in one step,
  // so text that another program appends meanwhile is neither overwritten
  // nor lost.
  virtual std::int64_t write_at(int fd, std::span<const unsigned char> bytes, std::int64_t offset) = 0;
  static constexpr std::int64_t at_end = -1;
  // The file's current length in bytes.
  virtual std::int64_t length(int fd) = 0;
  virtual int close(int fd) = 0;

  enum class EntryKind { none, file, directory, other };
  // What stands at a host path (following links); none when nothing does.
  virtual EntryKind entry_kind(const std::string& host_path) = 0;
  // The names in a directory, "." and ".." left out, in byte order.
  virtual int list_directory(const std::string& host_path, std::vector<std::string>& names) = 0;
};

// The real host's files.
HostFiles& host_files();

}  // namespace zephlist
