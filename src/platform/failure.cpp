/*
 * Translates host error numbers into the program's failure kinds, and those kinds and their code
 * locations into the text shown to the user. failure_from_errno is used where a host call fails,
 * and the kind it picks travels in a Failure. Failure::what and the failure report then take their
 * wording from failure_message, so a message is changed in one place.
 */
#include "platform/failure.h"

#include <cerrno>
#include <cstdio>

namespace zephlist {

std::string_view failure_message(FailureKind kind) {
  // There is no default case, so compilers that check switches can point out a new kind without a
  // message. The return after the switch serves values outside the enumeration.
  switch (kind) {
    case FailureKind::path_not_found: return "Path not found";
    case FailureKind::bad_file_name: return "Bad file name";
    case FailureKind::path_file_access_error: return "Path/File access error";
    case FailureKind::permission_denied: return "Permission denied";
    case FailureKind::too_many_files: return "Too many files";
    case FailureKind::disk_full: return "Disk full";
    case FailureKind::advanced_feature_unavailable: return "Advanced feature unavailable";
    case FailureKind::disk_not_ready: return "Disk not ready";
    case FailureKind::disk_media_error: return "Disk-media error";
    case FailureKind::device_unavailable: return "Device unavailable";
    case FailureKind::device_fault: return "Device fault";
    case FailureKind::device_timeout: return "Device timeout";
    case FailureKind::out_of_paper: return "Out of paper";
    case FailureKind::device_io_error: return "Device I/O error";
    case FailureKind::out_of_memory: return "Out of memory";
    case FailureKind::illegal_function_call: return "Illegal function call";
    case FailureKind::input_past_end_of_file: return "Input past end of file";
    case FailureKind::unprintable_error: return "Unprintable error";
  }
  return "Unprintable error";
}

std::string code_location_text(CodeLocation where) {
  // Room for two groups of four digits, the colon and the closing NUL: 4 + 1 + 4 + 1 = 10. Site
  // 0x30 with operation 4 gives 0030:0004. A value above FFFF would need more digits, and snprintf
  // would cut the text short.
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(where.site),
                static_cast<unsigned>(where.operation));
  return text;
}

FailureKind failure_from_errno(int error_number, Operation operation) {
  // EWOULDBLOCK may equal EAGAIN, so this is a chain rather than a switch.
  const int e = error_number;
  // A program that cannot be started is reported the way DOS reported a
  // failed program load, whatever file error the host gives for it.
  if (operation == Operation::start) {
    // This must come before the file errors below, or a missing program would be reported as Path
    // not found. Lack of memory has its own kind here only; for other operations it falls through
    // to unprintable_error.
    return e == ENOMEM ? FailureKind::out_of_memory : FailureKind::illegal_function_call;
  }
  if (e == ENOENT || e == ENOTDIR || e == ELOOP) return FailureKind::path_not_found;
  if (e == ENAMETOOLONG) return FailureKind::bad_file_name;
  if (e == EACCES || e == EPERM || e == EISDIR || e == EEXIST) return FailureKind::path_file_access_error;
  if (e == EROFS || e == ETXTBSY || e == EBUSY || e == EAGAIN || e == EWOULDBLOCK)
    return FailureKind::permission_denied;
  if (e == EMFILE || e == ENFILE) return FailureKind::too_many_files;
  if (e == ENOSPC || e == EDQUOT || e == EFBIG) return FailureKind::disk_full;
  if (e == EIO) return FailureKind::device_io_error;
  if (e == ENXIO || e == ENODEV) return FailureKind::device_unavailable;
  // Errors with no counterpart above, such as EINVAL or EBADF, end here, so each error number
  // yields some kind.
  return FailureKind::unprintable_error;
}

// The messages are string literals, so their views end in a NUL.
const char* Failure::what() const noexcept { return failure_message(kind_).data(); }

}  // namespace zephlist
