#include "platform/process-win32.h"

#include <algorithm>
#include <initializer_list>

#include "platform/text-win32.h"
#include "platform/utf16-win32.h"

namespace zephlist {

std::string written_command_tail() {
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

std::variant<StartedProcess, DWORD> start_process(const std::string& program,
                                                  const std::vector<std::string>& arguments, DWORD flags) {
  const std::wstring application = utf16_from_utf8(program);
  std::wstring line = L"\"" + application + L"\"";
  for (std::size_t i = 1; i < arguments.size(); ++i) line += L" " + wide_from_cp437(arguments[i]);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE stream : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    ::SetHandleInformation(stream, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  // Handles are inherited so that the standard streams are; every file the
  // program and its tools open themselves is opened without inheritance.
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                        &started)) {
    return ::GetLastError();
  }
  return StartedProcess{UniqueHandle(started.hProcess), UniqueHandle(started.hThread)};
}

}  // namespace zephlist
