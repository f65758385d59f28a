/*
 * Numbers each call made through it and makes the chosen one fail, passing the others to the
 * wrapped HostFiles. Each operation asks fails_now exactly once before doing anything, which keeps
 * the numbers the same between a dry run and the run that fails. The two writing operations hand
 * their failure to failed_write, which can leave half the data behind.
 */
#include "support/fault_host_files.h"

namespace zephlist::testing {

bool FaultHostFiles::fails_now(const char* name) {
  if (before_each_call) before_each_call();
  calls_.emplace_back(name);
  // The call is recorded before the comparison, so the count is at least 1 and a fail_at_ of 0
  // never matches. Equality makes the failure happen once: later calls, such as a caller's
  // cleanup, go through again.
  return operation_count() == fail_at_;
}

template <typename Write>
HostResult<std::size_t> FaultHostFiles::failed_write(std::span<const unsigned char> bytes, Write write) const {
  if (error_ != HostError::none) return error_;
  // The half is rounded down, so 5 bytes become 2 and a single byte becomes an empty write. The
  // caller gets the inner result for that shorter span.
  return write(bytes.first(bytes.size() / 2));
}

int FaultHostFiles::call_number(std::string_view name, int occurrence) const {
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    // Counts occurrence down at each match. For the calls open, read_at, open, the second "open"
    // gives 3, which can be used directly as fail_at if the scenario repeats the same calls.
    if (calls_[i] == name && --occurrence == 0) return static_cast<int>(i + 1);
  }
  return 0;
}

HostResult<HostHandle> FaultHostFiles::open(const std::string& host_path, OpenMode mode, LastLink last_link) {
  // The inner open is not reached, so a failed call creates no file and leaves no handle to close.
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
  if (!fails_now("write_at")) return inner_.write_at(file, bytes, offset);
  return failed_write(bytes, [&](auto half) { return inner_.write_at(file, half, offset); });
}

HostResult<std::size_t> FaultHostFiles::append(HostHandle file, std::span<const unsigned char> bytes) {
  if (!fails_now("append")) return inner_.append(file, bytes);
  return failed_write(bytes, [&](auto half) { return inner_.append(file, half); });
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
  // The inner result is dropped in favour of the chosen error. Without this call the handle would
  // stay open in the wrapped object, since a caller is not expected to close it twice.
  inner_.close(file);
  return error_;
}

HostResult<HostHandle> FaultHostFiles::create_temporary(const std::string& host_path) {
  if (fails_now("create_temporary")) return error_;
  return inner_.create_temporary(host_path);
}

HostError FaultHostFiles::put_in_place(HostHandle temporary, const std::string& host_path) {
  // On failure neither the temporary file nor the target is touched, and the temporary's handle
  // remains open for the caller to close.
  return fails_now("put_in_place") ? error_ : inner_.put_in_place(temporary, host_path);
}

HostResult<HostFiles::Status> FaultHostFiles::status(const std::string& host_path) {
  if (fails_now("status")) return error_;
  return inner_.status(host_path);
}

HostResult<HostFiles::Status> FaultHostFiles::handle_status(HostHandle file) {
  if (fails_now("handle_status")) return error_;
  return inner_.handle_status(file);
}

HostResult<std::vector<std::string>> FaultHostFiles::list_directory(const std::string& host_path) {
  if (fails_now("list_directory")) return error_;
  return inner_.list_directory(host_path);
}

HostError FaultHostFiles::remove(const std::string& host_path) {
  return fails_now("remove") ? error_ : inner_.remove(host_path);
}

}  // namespace zephlist::testing
