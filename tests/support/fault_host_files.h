#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_files.h"

namespace zephlist::testing {

// Passes every call on to another HostFiles, except that call number fail_at
// (counting every call from 1) fails with error_number instead of reaching the
// host. entry_kind cannot report an error, so failing it answers "none".
// An error_number of 0 on a write_at makes it a short write: nothing is
// written and 0 is returned. fail_at 0 never fails: a dry run that counts and
// names the calls a scenario makes, so a test can pick the one to fail.
class FaultHostFiles : public HostFiles {
 public:
  FaultHostFiles(HostFiles& inner, int fail_at, int error_number)
      : inner_(inner), fail_at_(fail_at), error_number_(error_number) {}

  // The calls made so far, the failed one included.
  int operation_count() const { return static_cast<int>(calls_.size()); }
  bool failed() const { return fail_at_ != 0 && operation_count() >= fail_at_; }
  // The calls' names in order: "open", "read_at", "write_at", "length",
  // "close", "entry_kind", "list_directory".
  const std::vector<std::string>& calls() const { return calls_; }
  // The number (from 1) of the occurrence-th call of that name, 0 if none.
  int call_number(std::string_view name, int occurrence = 1) const;

  int open(const std::string& host_path, int flags, unsigned mode) override;
  std::int64_t read_at(int fd, std::span<unsigned char> buffer, std::int64_t offset) override;
  std::int64_t write_at(int fd, std::span<const unsigned char> bytes, std::int64_t offset) override;
  std::int64_t length(int fd) override;
  int close(int fd) override;
  EntryKind entry_kind(const std::string& host_path) override;
  int list_directory(const std::string& host_path, std::vector<std::string>& names) override;

 private:
  // Counts the call; true when this is the one to fail.
  bool fails_now(const char* name);

  HostFiles& inner_;
  int fail_at_;
  int error_number_;
  std::vector<std::string> calls_;
};

}  // namespace zephlist::testing
