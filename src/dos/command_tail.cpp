/*
 * Joins argv[1] onwards, one blank before each, without quoting or escaping.
 */
#include "dos/command_tail.h"

namespace zephlist {

std::string command_tail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    tail += ' ';
    tail += argv[i];
  }
  return tail;
}

}  // namespace zephlist
