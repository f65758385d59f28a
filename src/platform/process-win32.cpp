#include "platform/process-win32.h"

#include "platform/text-win32.h"
#include "platform/utf16-win32.h"

namespace zephlist {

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
