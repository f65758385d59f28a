#include <windows.h>

#include "platform/command.h"
#include "platform/utf16-win32.h"

namespace zephlist {

std::string running_program_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A path that filled the buffer may have been cut short.
    if (length < path.size()) {
      path.resize(length);
      return utf8_from_utf16(path);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace zephlist
