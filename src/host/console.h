#pragma once

#include <memory>

namespace zephlist {

class Console;  // the 80x25 console model (dos/console.h), which the host shows

// The console on this process's standard streams: terminal mode when
// standard output is a terminal of at least 80x25 (and, on POSIX, TERM is set
// and not "dumb"); transcript mode otherwise.
std::unique_ptr<Console> make_standard_console();

}  // namespace zephlist
