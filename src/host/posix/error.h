#pragma once

#include "host/error.h"

namespace zephlist {

// The POSIX bodies' one mapping of errno values onto HostError.
HostError host_error_from_errno(int error_number);

}  // namespace zephlist
