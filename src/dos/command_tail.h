#pragma once

#include <string>

namespace zephlist {

// The DOS command tail for the program's arguments: each argument preceded by
// one blank, so `zephlist 'c:\files' '555 1212'` gives " c:\files 555 1212".
std::string command_tail(int argc, const char* const* argv);

}  // namespace zephlist
