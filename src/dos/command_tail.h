#pragma once

#include <string>
#include <vector>

namespace zephlist {

// The DOS command tail for the program's arguments: each argument preceded by
// one blank, so `zephlist 'c:\files' '555 1212'` gives " c:\files 555 1212".
std::string command_tail(int argc, const char* const* argv);

// The command tail of this process. POSIX hands over the argument bytes as
// they are; Windows hands over UTF-16, whose characters become their code
// page 437 bytes again (one the code page lacks becomes '?').
std::string host_command_tail(int argc, const char* const* argv);

// This process's arguments after its name, converted the same way.
std::vector<std::string> host_arguments(int argc, const char* const* argv);

}  // namespace zephlist
