#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <vector>

#include "host/command_tail.h"
#include "host/win32/text.h"

namespace zephlist {

// The narrow arguments are in the ANSI code page, not in DOS's: the wide
// command line is split the same way instead.
std::vector<std::string> host_arguments(int, const char* const*) {
  int count = 0;
  const std::unique_ptr<wchar_t*, decltype(&::LocalFree)> wide(::CommandLineToArgvW(::GetCommandLineW(), &count),
                                                               &::LocalFree);
  std::vector<std::string> arguments;
  for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(cp437_from_wide(wide.get()[i]));
  return arguments;
}

std::string host_command_tail(int, const char* const*) {
  std::string tail;
  for (const std::string& argument : host_arguments(0, nullptr)) tail += " " + argument;
  return tail;
}

}  // namespace zephlist
