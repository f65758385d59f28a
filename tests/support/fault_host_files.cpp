#include "support/fault_host_files.h"

namespace zephlist::testing {

bool FaultHostFiles::fails_now(const char* name) {
  calls_.emplace_back(name);
  return operation_count() == fail_at_;
}

int FaultHostFiles::call_number(std::string_view name, int occurrence) const {
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    if (calls_[i] == name && --occurrence == 0) return static_cast<int>(i + 1);
  }
  return 0;
}

int FaultHostFiles::open(const std::string& host_path, int flags, unsigned mode) {
  return fails_now("open") ? -error_number_ : inner_.open(host_path, flags, mode);
}

std::int64_t FaultHostFiles::read_at(int fd, std::span<unsigned char> buffer, std::int64_t offset) {
  return fails_now("read_at") ? -error_number_ : inner_.read_at(fd, buffer, offset);
}

std::int64_t FaultHostFiles::write_at(int fd, std::span<const unsigned char> bytes, std::int64_t offset) {
  return fails_now("write_at") ? -error_number_ : inner_.write_at(fd, bytes, offset);
}

std::int64_t FaultHostFiles::length(int fd) { return fails_now("length") ? -error_number_ : inner_.length(fd); }

int FaultHostFiles::close(int fd) {
  if (!fails_now("close")) return inner_.close(fd);
  inner_.close(fd);  // the descriptor is released all the same, as on Linux
  return -error_number_;
}

HostFiles::EntryKind FaultHostFiles::entry_kind(const std::string& host_path) {
  return fails_now("entry_kind") ? EntryKind::none : inner_.entry_kind(host_path);
}

int FaultHostFiles::list_directory(const std::string& host_path, std::vector<std::string>& names) {
  return fails_now("list_directory") ? -error_number_ : inner_.list_directory(host_path, names);
}

}  // namespace zephlist::testing
