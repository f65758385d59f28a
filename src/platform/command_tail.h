#pragma once

#include <string>
#include <vector>

namespace zephlist {

// The DOS command tail for a program's arguments (its name left out): each
// preceded by one blank, so `zephlist 'c:\files' '555 1212'` gives
// " c:\files 555 1212".
std::string command_tail(const std::vector<std::string>& arguments);

// This process's arguments after its name, as DOS text. On POSIX the bytes
// as given. On Windows the UTF-16 command line split as Windows programs
// split it, each character as its code page 437 byte: the C runtime's argv
// goes through the ANSI code page, which is not DOS's.
std::vector<std::string> host_arguments(int argc, const char* const* argv);

// This process's command tail as it was written, for an interpreter that
// must see a line exactly: on Windows the command line after the program's
// name, unsplit, in code page 437; on POSIX the command tail of its
// arguments.
std::string host_written_command_tail(int argc, const char* const* argv);

}  // namespace zephlist
