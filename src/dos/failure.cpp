/*
 * Turns failures into the words and code location of the fatal report. Host errors are narrowed to
 * a FailureKind by a table that depends on the operation only when a command is being started. The
 * kind then gives the message, and the site and operation give the location. The functions keep no
 * state, so they can be called in any order.
 */
#include "dos/failure.h"

#include <cstdio>

namespace zephlist {

// Each message must remain a string literal: what() hands out the view's data as a C string. The
// switch has no default, which lets compilers warn when a new kind is given no message.
std::string_view failure_message(FailureKind kind) {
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
    case FailureKind::output_pipe_closed: return "Output pipe closed";
    case FailureKind::unprintable_error: return "Unprintable error";
  }
  // Reached only by a value outside the named kinds, which an enum with a fixed underlying type
  // can hold.
  return "Unprintable error";
}

std::string code_location_text(CodeLocation where) {
  // Four digits, a colon, four digits and the closing NUL make exactly 10. Both enums are 16 bits
  // wide, so neither group can outgrow its four digits.
  char text[10];
  // A scoped enum does not convert to the unsigned int that %X expects, hence the casts.
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(where.site),
                static_cast<unsigned>(where.operation));
  return text;
}

FailureKind failure_from_host_error(HostError error, Operation operation) {
  // A program that cannot be started is reported the way DOS reported a
  // failed program load, whatever file error the host gives for it.
  if (operation == Operation::start) {
    // This comes before the table, so a missing interpreter gives "Illegal function call" and not
    // "Path not found".
    return error == HostError::out_of_memory ? FailureKind::out_of_memory : FailureKind::illegal_function_call;
  }
  switch (error) {
    case HostError::not_found:
    case HostError::path_not_found: return FailureKind::path_not_found;
    case HostError::bad_name: return FailureKind::bad_file_name;
    case HostError::access_denied:
    // A refused link reads the same as denied access, while "Permission denied" is kept for
    // sharing violations.
    case HostError::link_refused: return FailureKind::path_file_access_error;
    case HostError::sharing_violation: return FailureKind::permission_denied;
    case HostError::too_many_files: return FailureKind::too_many_files;
    case HostError::no_space: return FailureKind::disk_full;
    case HostError::not_ready: return FailureKind::disk_not_ready;
    case HostError::media_error: return FailureKind::disk_media_error;
    case HostError::device_unavailable: return FailureKind::device_unavailable;
    case HostError::device_fault: return FailureKind::device_fault;
    case HostError::device_io: return FailureKind::device_io_error;
    case HostError::closed_output: return FailureKind::output_pipe_closed;
    case HostError::out_of_memory: return FailureKind::out_of_memory;
    // An error of none is not treated as success here; a caller that reports a failure without a
    // cause gets the general message.
    case HostError::none:
    case HostError::other: return FailureKind::unprintable_error;
  }
  return FailureKind::unprintable_error;
}

// The messages are string literals, so their views end in a NUL.
const char* Failure::what() const noexcept { return failure_message(kind_).data(); }

}  // namespace zephlist
