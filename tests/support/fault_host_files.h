#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/files.h"

namespace zephlist::testing {

// Passes every call on to another HostFiles, except that call number fail_at
// (counting every call from 1) fails with `error` instead of reaching the
// host. A failing close releases the handle all the same, as hosts do. An
// error of none on a write makes it a short write: the first half of the
// bytes is written, as when the disk fills up in the middle. The clock and
// the file-size limit are passed on and never fail, nor are they counted.
// fail_at 0 never fails: a dry run that counts and names the calls a
// scenario makes, so a test can pick the one to fail.
class FaultHostFiles : public HostFiles {
 public:
  FaultHostFiles(HostFiles& inner, int fail_at, HostError error) : inner_(inner), fail_at_(fail_at), error_(error) {}

  // Called before every call is counted: the moment a power cut may come.
  std::function<void()> before_each_call;

  // The calls made so far, the failed one included.
  int operation_count() const { return static_cast<int>(calls_.size()); }
  bool failed() const { return fail_at_ != 0 && operation_count() >= fail_at_; }
  // The calls' names in order, as the operations are named ("open", ...).
  const std::vector<std::string>& calls() const { return calls_; }
  // The number (from 1) of the occurrence-th call of that name, 0 if none.
  int call_number(std::string_view name, int occurrence = 1) const;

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
  std::int64_t clock() override { return inner_.clock(); }
  std::int64_t file_size_limit() override { return inner_.file_size_limit(); }
  std::string null_device() const override { return inner_.null_device(); }

 private:
  // Counts the call; true when this is the one to fail.
  bool fails_now(const char* name);
  // What a failing write does: the error, or a short write of half.
  template <typename Write>
  HostResult<std::size_t> failed_write(std::span<const unsigned char> bytes, Write write) const;

  HostFiles& inner_;
  int fail_at_;
  HostError error_;
  std::vector<std::string> calls_;
};

}  // namespace zephlist::testing
