#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host_files.h"

namespace zephlist::testing {

// Passes every call on to another HostFiles and records the opens and writes.
class RecordingHostFiles : public HostFiles {
 public:
  explicit RecordingHostFiles(HostFiles& inner) : inner_(inner) {}

  struct Open {
    std::string host_path;
    int flags;
    unsigned mode;
    int result;
  };
  struct Write {
    int fd;
    std::size_t size;
    std::int64_t offset;
  };
  std::vector<Open> opens;
  std::vector<Write> writes;
  std::vector<int> closes;

  int open(const std::string& host_path, int flags, unsigned mode) override;
  std::int64_t read_at(int fd, std::span<unsigned char> buffer, std::int64_t offset) override;
  std::int64_t write_at(int fd, std::span<const unsigned char> bytes, std::int64_t offset) override;
  std::int64_t length(int fd) override;
  int close(int fd) override;
  EntryKind entry_kind(const std::string& host_path) override;
  int list_directory(const std::string& host_path, std::vector<std::string>& names) override;

 private:
  HostFiles& inner_;
};

}  // namespace zephlist::testing
