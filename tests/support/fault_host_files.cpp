#include "support/fault_host_files.h"

namespace zephlist::testing {

bool FaultHostFiles::fails_now(const char* name) {
  calls_.emplace_back(name);
  return operation_count() == fail_at_;
}

HostResult<std::size_t> FaultHostFiles::failed_write() const {
  if (error_ == HostError::none) return std::size_t{0};
  return error_;
}

int FaultHostFiles::call_number(std::string_view name, int occurrence) const {
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    if (calls_[i] == name && --occurrence == 0) return static_cast<int>(i + 1);
  }
  return 0;
}

HostResult<HostHandle> FaultHostFiles::open(const std::string& host_path, OpenMode mode, LastLink last_link) {
  if (fails_now("open")) return error_;
  return inner_.open(host_path, mode, last_link);
}

HostResult<std::size_t> FaultHostFiles::read_at(HostHandle file, std::span<unsigned char> buffer,
                                                std::int64_t offset) {
  if (fails_now("read_at")) return error_;
  return inner_.read_at(file, buffer, offset);
}

HostResult<std::size_t> FaultHostFiles::write_at(HostHandle file, std::span<const unsigned char> bytes,
                                                 std::int64_t offset) {
  return fails_now("write_at") ? failed_write() : inner_.write_at(file, bytes, offset);
}

HostResult<std::size_t> FaultHostFiles::append(HostHandle file, std::span<const unsigned char> bytes) {
  return fails_now("append") ? failed_write() : inner_.append(file, bytes);
}

HostResult<std::int64_t> FaultHostFiles::length(HostHandle file) {
  if (fails_now("length")) return error_;
  return inner_.length(file);
}

HostError FaultHostFiles::shorten(HostHandle file, std::int64_t length) {
  return fails_now("shorten") ? error_ : inner_.shorten(file, length);
}

HostError FaultHostFiles::close(HostHandle file) {
  if (!fails_now("close")) return inner_.close(file);
  inner_.close(file);
  return error_;
}

HostResult<HostFiles::Status> FaultHostFiles::status(const std::string& host_path) {
  if (fails_now("status")) return error_;
  return inner_.status(host_path);
}

HostResult<std::vector<std::string>> FaultHostFiles::list_directory(const std::string& host_path) {
  if (fails_now("list_directory")) return error_;
  return inner_.list_directory(host_path);
}

HostError FaultHostFiles::remove(const std::string& host_path) {
  return fails_now("remove") ? error_ : inner_.remove(host_path);
}

HostError FaultHostFiles::rename(const std::string& from, const std::string& to) {
  return fails_now("rename") ? error_ : inner_.rename(from, to);
}

}  // namespace zephlist::testing
