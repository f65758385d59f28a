#include <windows.h>

#include <algorithm>

#include "platform/command_tail.h"
#include "platform/text-win32.h"

namespace zephlist {

std::string host_command_tail(int, const char* const*) {
  std::wstring_view line = ::GetCommandLineW();
  // The program's name, quoted or up to the first blank, as Windows and
  // the C runtime take it.
  if (line.starts_with(L'"')) {
    const std::size_t end = line.find(L'"', 1);
    line.remove_prefix(end == std::wstring_view::npos ? line.size() : end + 1);
  } else {
    line.remove_prefix(std::min(line.find_first_of(L" \t"), line.size()));
  }
  return cp437_from_wide(line);
}

}  // namespace zephlist
