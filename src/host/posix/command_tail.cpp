/*
 * Turns an argument vector into the command tail and into a list without the program's name.
 */
#include "host/command_tail.h"

#include "dos/command_tail.h"

namespace zephlist {

std::string host_command_tail(int argc, const char* const* argv) { return command_tail(argc, argv); }

std::vector<std::string> host_arguments(int argc, const char* const* argv) {
  // With argc 0 both ends are argv itself, so the list is empty.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace zephlist
