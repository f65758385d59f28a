#include "support/recording_host_files.h"

namespace zephlist::testing {

int RecordingHostFiles::open(const std::string& host_path, int flags, unsigned mode) {
  const int result = inner_.open(host_path, flags, mode);
  opens.push_back({host_path, flags, mode, result});
  return result;
}

std::int64_t RecordingHostFiles::read_at(int fd, std::span<unsigned char> buffer, std::int64_t offset) {
  return inner_.read_at(fd, buffer, offset);
}

std::int64_t RecordingHostFiles::write_at(int fd, std::span<const unsigned char> bytes, std::int64_t offset) {
  writes.push_back({fd, bytes.size(), offset});
  return inner_.write_at(fd, bytes, offset);
}

std::int64_t RecordingHostFiles::length(int fd) { return inner_.length(fd); }

int RecordingHostFiles::close(int fd) {
  closes.push_back(fd);
  return inner_.close(fd);
}

HostFiles::EntryKind RecordingHostFiles::entry_kind(const std::string& host_path) {
  return inner_.entry_kind(host_path);
}

int RecordingHostFiles::list_directory(const std::string& host_path, std::vector<std::string>& names) {
  return inner_.list_directory(host_path, names);
}

}  // namespace zephlist::testing
