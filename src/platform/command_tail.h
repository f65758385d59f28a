#pragma once

#include <string>

namespace zephlist {

// The DOS command tail for the program's arguments: each argument preceded by
// one blank, so `zephlist 'c:\files' '555 1212'` gives " c:\files 555 1212".
std::string command_tail(int argc, const char* const* argv);

// This process's DOS command tail. On POSIX, command_tail of its arguments;
// on Windows the command line after the program's name as it was written,
// in code page 437, as DOS handed it over (the C runtime's splitting would
// take quotes and backslashes as its own syntax, and its code page is not
// DOS's).
std::string host_command_tail(int argc, const char* const* argv);

}  // namespace zephlist
