/*
 * Passes the process's arguments to command_tail without converting their bytes here.
 */
#include "platform/command_tail.h"

namespace zephlist {

std::string host_command_tail(int argc, const char* const* argv) { return command_tail(argc, argv); }

}  // namespace zephlist
