/*
 * Translates errno values into the host-independent HostError, grouping those the program treats
 * alike.
 */
#include <cerrno>

#include "host/posix/error.h"

namespace zephlist {

HostError host_error_from_errno(int error_number) {
  // EWOULDBLOCK may equal EAGAIN, so this is a chain rather than a switch.
  const int e = error_number;
  // Zero is the one value that maps to none.
  if (e == 0) return HostError::none;
  if (e == ENOENT) return HostError::not_found;
  if (e == ENOTDIR || e == ELOOP) return HostError::path_not_found;
  if (e == ENAMETOOLONG) return HostError::bad_name;
  if (e == EACCES || e == EPERM || e == EISDIR || e == EEXIST) return HostError::access_denied;
  if (e == EROFS || e == ETXTBSY || e == EBUSY || e == EAGAIN || e == EWOULDBLOCK) return HostError::sharing_violation;
  if (e == EMFILE || e == ENFILE) return HostError::too_many_files;
  if (e == ENOSPC || e == EDQUOT || e == EFBIG) return HostError::no_space;
  if (e == EIO) return HostError::device_io;
  if (e == ENXIO || e == ENODEV) return HostError::device_unavailable;
  if (e == ENOMEM) return HostError::out_of_memory;
  if (e == EPIPE) return HostError::closed_output;
  // Values without a line above, such as EINVAL or EINTR, end up here.
  return HostError::other;
}

// Must run before another call can change errno. failed_with turns none into other, so a failure
// that left errno at 0 still counts as one.
HostError last_host_error() { return failed_with(host_error_from_errno(errno)); }

}  // namespace zephlist
