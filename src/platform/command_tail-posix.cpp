#include "platform/command_tail.h"

namespace zephlist {

std::vector<std::string> host_arguments(int argc, const char* const* argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string host_written_command_tail(int argc, const char* const* argv) {
  return command_tail(host_arguments(argc, argv));
}

}  // namespace zephlist
