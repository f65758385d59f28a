#pragma once

#include "platform/host_error.h"

namespace zephlist {

// The HostError of a Win32 error code (GetLastError).
HostError host_error_from_win32(unsigned long error_code);

}  // namespace zephlist
