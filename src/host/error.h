#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace zephlist {

// Why a host operation failed, in the host's neutral terms; each host body
// maps its own error numbers onto these.
enum class HostError : std::uint8_t {
  none,               // success
  not_found,          // the file itself is absent
  path_not_found,     // a directory on the way is absent or no directory
  bad_name,           // a name the host cannot take (too long)
  access_denied,      // no permission, a directory where a file belongs, the file exists already
  link_refused,       // a link in the last component where the program may not go through one
  sharing_violation,  // read-only file system, busy, locked by another program
  too_many_files,
  no_space,
  not_ready,
  media_error,
  device_unavailable,
  device_fault,
  device_io,
  out_of_memory,
  closed_output,  // the reader of a pipe (standard output) has gone away
  other,
};

// The error of a host call that failed: `none` there (a host that failed
// without saying why) is `other`, so the failure is never taken for success.
constexpr HostError failed_with(HostError error) { return error == HostError::none ? HostError::other : error; }

// A value or the HostError that kept the host from producing it. A result
// made from an error is always a failure; taking the value of a failure is a
// fault of the caller, which ends the program.
template <typename T>
class HostResult {
 public:
  HostResult(T value) : value_(std::move(value)) {}
  HostResult(HostError error) : error_(failed_with(error)) {}

  bool ok() const { return error_ == HostError::none; }
  HostError error() const { return error_; }
  const T& value() const {
    require_value();
    return value_;
  }
  T& value() {
    require_value();
    return value_;
  }

 private:
  void require_value() const {
    if (ok()) return;
    std::fputs("zephlist: internal error: the value of a failed host call was taken\n", stderr);
    std::abort();
  }

  T value_{};
  HostError error_ = HostError::none;
};

}  // namespace zephlist
