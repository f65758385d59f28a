/*
 * Folds Win32 error codes into the smaller HostError set with a single switch. last_host_error
 * feeds it the calling thread's last error and passes the answer through failed_with, which keeps
 * a failed call from being reported as none. It has to run before another Win32 call can overwrite
 * that error.
 */
#include <windows.h>

#include "host/win32/error.h"

namespace zephlist {

HostError host_error_from_win32(std::uint32_t error_code) {
  switch (error_code) {
    case ERROR_SUCCESS: return HostError::none;
    // Kept apart from the path errors below: create_temporary goes on only after not_found, and
    // status answers it with an empty Status, not an error.
    case ERROR_FILE_NOT_FOUND: return HostError::not_found;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    // open_error looks further into this value, walking up the path to tell a missing folder from
    // a file in its place.
    case ERROR_CANT_RESOLVE_FILENAME: return HostError::path_not_found;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return HostError::bad_name;
    // replacement_error turns this into sharing_violation when the target is neither read-only nor
    // a folder.
    case ERROR_ACCESS_DENIED:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_PRIVILEGE_NOT_HELD: return HostError::access_denied;
    // Another program holds the file (DOS's sharing and lock violations), or
    // the disk takes no writing.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_BUSY:
    case ERROR_USER_MAPPED_FILE: return HostError::sharing_violation;
    case ERROR_TOO_MANY_OPEN_FILES: return HostError::too_many_files;
    // write_all relies on no_space to report a partly finished write as a short count.
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE: return HostError::no_space;
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE: return HostError::not_ready;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_NOT_DOS_DISK:
    case ERROR_WRONG_DISK: return HostError::media_error;
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_NOT_SUPPORTED: return HostError::device_unavailable;
    case ERROR_GEN_FAILURE:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT: return HostError::device_fault;
    case ERROR_IO_DEVICE: return HostError::device_io;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return HostError::closed_output;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return HostError::out_of_memory;
    default: return HostError::other;
  }
}

HostError last_host_error() { return failed_with(host_error_from_win32(::GetLastError())); }

}  // namespace zephlist
