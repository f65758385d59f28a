// Placeholder until the Windows command runner lands: the interpreter is
// started and waited for, nothing more.
#include <windows.h>

#include "platform/command.h"
#include "platform/host_error-win32.h"
#include "platform/utf16-win32.h"

namespace zephlist {

namespace {

// Has no fields, so one shared instance can serve the whole process.
class HostProcessStarter final : public ProcessStarter {
 public:
  // Returns none once the program has started and ended, whatever its exit status; another value
  // means it never started.
  HostError run_and_wait(const std::string& program, const std::vector<std::string>& arguments) override {
    std::wstring line;
    for (const std::string& argument : arguments) {
      // The blank goes only between arguments: a and b c become "a" "b c".
      if (!line.empty()) line += L' ';
      line += L'"' + utf16_from_utf8(argument) + L'"';
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write to its command line, hence the modifiable line.data().
    if (!::CreateProcessW(utf16_from_utf8(program).c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
      return last_host_error();
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return HostError::none;
  }
};

}  // namespace

ProcessStarter& host_process_starter() {
  static HostProcessStarter starter;
  return starter;
}

}  // namespace zephlist
