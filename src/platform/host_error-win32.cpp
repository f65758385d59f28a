#include <windows.h>

#include "platform/host_error-win32.h"

namespace zephlist {

// The smallest mapping that the console and command bodies need until the
// file layer's full table replaces this file.
HostError host_error_from_win32(unsigned long error_code) {
  switch (error_code) {
    case ERROR_SUCCESS: return HostError::none;
    case ERROR_FILE_NOT_FOUND: return HostError::not_found;
    case ERROR_PATH_NOT_FOUND: return HostError::path_not_found;
    case ERROR_ACCESS_DENIED: return HostError::access_denied;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return HostError::out_of_memory;
    default: return HostError::other;
  }
}

}  // namespace zephlist
