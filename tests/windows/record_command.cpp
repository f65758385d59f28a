// A command interpreter for ZEPHLIST_COMSPEC in the end-to-end tests on
// Windows: it records the line after "/C" exactly as it was handed over
// (code page 437 bytes, one line each) in the file ZEPHLIST_RECORD_LOG
// names, and keeps a copy of the FILE_ID.DIZ the line names, found on the
// mapped drives as the program finds it, in ZEPHLIST_RECORD_DIZ. It runs
// nothing. Started as a command rather than as an interpreter, it records
// its whole command tail. With ZEPHLIST_RECORD_HEARTBEAT it then never ends
// by itself, adding a byte to that file every 50 ms while it lives. With
// ZEPHLIST_RECORD_DESCENDANT it instead starts a copy of itself that beats
// into that file, trying first to break away from its job, and ends once
// the copy has beaten.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "dos/ascii_case.h"
#include "dos/drives.h"
#include "dos/path_resolver.h"
#include "host/environment.h"
#include "host/files.h"
#include "host/win32/child_process.h"
#include "host/win32/text.h"

namespace zephlist {
namespace {

std::wstring variable(const wchar_t* name) {
  const wchar_t* value = ::_wgetenv(name);
  return value == nullptr ? std::wstring() : std::wstring(value);
}

void append(const std::wstring& path, std::string_view bytes) {
  if (path.empty()) return;
  const HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

void keep_description(std::string_view line) {
  const std::wstring copy = variable(L"ZEPHLIST_RECORD_DIZ");
  if (copy.empty()) return;
  auto drives = host_drives(host_environment());
  if (!std::holds_alternative<Drives>(drives)) return;
  PathResolver resolver(host_files(), std::get<Drives>(std::move(drives)));
  while (!line.empty()) {
    const std::size_t blank = line.find(' ');
    const std::string_view word = line.substr(0, blank);
    line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
    if (word.size() < 11 || !equal_ignoring_case(word.substr(word.size() - 11), "FILE_ID.DIZ")) continue;
    auto resolved = resolver.resolve(word);
    if (const HostPath* path = std::get_if<HostPath>(&resolved)) {
      ::CopyFileW(utf16_from_utf8(path->path).c_str(), copy.c_str(), FALSE);
    }
  }
}

// A copy of this program that records nothing and beats into `heartbeat`,
// left running once it has beaten (for up to 30 s): outside the job where
// the job lets it go.
void leave_descendant(const std::wstring& heartbeat) {
  ::SetEnvironmentVariableW(L"ZEPHLIST_RECORD_HEARTBEAT", heartbeat.c_str());
  ::SetEnvironmentVariableW(L"ZEPHLIST_RECORD_DESCENDANT", nullptr);
  ::SetEnvironmentVariableW(L"ZEPHLIST_RECORD_LOG", nullptr);
  ::SetEnvironmentVariableW(L"ZEPHLIST_RECORD_DIZ", nullptr);
  wchar_t self[MAX_PATH];
  if (::GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return;
  std::wstring line = L"\"" + std::wstring(self) + L"\"";
  for (const DWORD flags : {DWORD{CREATE_BREAKAWAY_FROM_JOB}, DWORD{0}}) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (::CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &started)) {
      ::CloseHandle(started.hThread);
      ::CloseHandle(started.hProcess);
      for (int wait = 0; wait < 600 && ::GetFileAttributesW(heartbeat.c_str()) == INVALID_FILE_ATTRIBUTES; ++wait) {
        ::Sleep(50);
      }
      return;
    }
  }
}

}  // namespace
}  // namespace zephlist

int main() {
  const std::string tail = zephlist::written_command_tail();
  // " /C <line>" as the program starts its interpreter.
  const std::string line = tail.starts_with(" /C ") ? tail.substr(4) : tail.substr(tail.empty() ? 0 : 1);
  zephlist::append(zephlist::variable(L"ZEPHLIST_RECORD_LOG"), line + "\n");
  zephlist::keep_description(line);
  if (const std::wstring descendant = zephlist::variable(L"ZEPHLIST_RECORD_DESCENDANT"); !descendant.empty()) {
    zephlist::leave_descendant(descendant);
    return 0;
  }
  if (const std::wstring heartbeat = zephlist::variable(L"ZEPHLIST_RECORD_HEARTBEAT"); !heartbeat.empty()) {
    for (;;) {
      zephlist::append(heartbeat, ".");
      ::Sleep(50);
    }
  }
  return 0;
}
