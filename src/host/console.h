#pragma once

#include <memory>

#include "dos/console.h"

namespace zephlist {

// The console on this process's standard streams: terminal mode when
// standard output is a terminal of at least 80x25 (and, on POSIX, TERM is set
// and not "dumb"); transcript mode otherwise.
std::unique_ptr<Console> make_standard_console();

}  // namespace zephlist
