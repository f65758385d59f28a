/*
 * Joins arguments into one string, a blank before each, without quoting or escaping.
 */
#include "platform/command_tail.h"

namespace zephlist {

std::string command_tail(const std::vector<std::string>& arguments) {
  std::string tail;
  for (const std::string& argument : arguments) {
    tail += ' ';
    tail += argument;
  }
  return tail;
}

}  // namespace zephlist
