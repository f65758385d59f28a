#pragma once

#include <cstdint>

#include "host/error.h"

namespace zephlist {

// The Windows bodies' one mapping of Win32 error codes (GetLastError) onto
// HostError.
HostError host_error_from_win32(std::uint32_t error_code);

// The error of the call that just failed, from the calling thread's last
// error; never none.
HostError last_host_error();

}  // namespace zephlist
