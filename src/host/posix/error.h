#pragma once

#include "host/error.h"

namespace zephlist {

// The POSIX bodies' one mapping of errno values onto HostError.
HostError host_error_from_errno(int error_number);

// The error of the call that just failed, from errno; never none.
HostError last_host_error();

}  // namespace zephlist
