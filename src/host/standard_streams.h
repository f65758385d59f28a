#pragma once

#include <cstddef>
#include <span>

#include "host/error.h"

namespace zephlist {

// Opens the null device on any of standard input, output and error that the
// program was started without, so that no file opened later takes one of
// their numbers: console text must never land in a BBS file, and a
// redirection must never close the stream it means to replace.
void open_missing_standard_streams();

// Reads the next bytes of standard input as they come, byte for byte; 0 at
// its end (a pipe whose writer has gone included).
HostResult<std::size_t> read_standard_input(std::span<unsigned char> buffer);

}  // namespace zephlist
