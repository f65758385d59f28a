#pragma once

#include <string>
#include <vector>

namespace zephlist {

// The command tail of this process. POSIX hands over the argument bytes as
// they are; Windows hands over UTF-16, whose characters become their code
// page 437 bytes again (one the code page lacks becomes '?').
std::string host_command_tail(int argc, const char* const* argv);

// This process's arguments after its name, converted the same way.
std::vector<std::string> host_arguments(int argc, const char* const* argv);

}  // namespace zephlist
