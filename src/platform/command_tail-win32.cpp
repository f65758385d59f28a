#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <memory>

#include "platform/command_tail.h"
#include "platform/text-win32.h"

namespace zephlist {

std::vector<std::string> host_arguments(int, const char* const*) {
  int count = 0;
  const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> split(::CommandLineToArgvW(::GetCommandLineW(), &count),
                                                              &::LocalFree);
  std::vector<std::string> arguments;
  for (int i = 1; split && i < count; ++i) arguments.push_back(cp437_from_wide(split.get()[i]));
  return arguments;
}

std::string host_written_command_tail(int, const char* const*) {
  std::wstring_view line = ::GetCommandLineW();
  // The program's name, quoted or up to the first blank, as Windows takes it.
  if (line.starts_with(L'"')) {
    const std::size_t end = line.find(L'"', 1);
    line.remove_prefix(end == std::wstring_view::npos ? line.size() : end + 1);
  } else {
    line.remove_prefix(std::min(line.find_first_of(L" \t"), line.size()));
  }
  return cp437_from_wide(line);
}

}  // namespace zephlist
