#include <windows.h>

#include <string>
#include <vector>

#include "platform/command.h"
#include "platform/handle-win32.h"
#include "platform/host_error-win32.h"
#include "platform/signals-win32.h"
#include "platform/signals.h"
#include "platform/text-win32.h"

namespace zephlist {

namespace {

// How long a command gets to end by itself after an interrupt (the console
// gave it the same Ctrl-C) before it is ended.
constexpr DWORD interrupted_grace_ms = 3000;

// Every command runs in this job, which ends its processes when the
// program's last handle to it closes: however the run ends, no command and
// nothing a command started outlives it.
HANDLE run_job() {
  static const UniqueHandle job = [] {
    UniqueHandle created(::CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (created.valid()) {
      ::SetInformationJobObject(created.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    return created;
  }();
  return job.get();
}

// What Windows hands the program: its path in quotes, then the other
// arguments as they are, joined by blanks. That is a DOS command tail, which
// the interpreter reads as written; no quoting rule of cmd.exe or of the C
// runtime applies to it.
std::wstring command_line_of(const std::string& program, const std::vector<std::string>& arguments) {
  std::wstring line = L"\"" + wide_from_utf8(program) + L"\"";
  for (std::size_t i = 1; i < arguments.size(); ++i) line += L" " + wide_from_cp437(arguments[i]);
  return line;
}

// The command gets the program's standard streams.
STARTUPINFOW startup_with_standard_streams() {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE stream : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    ::SetHandleInformation(stream, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  return startup;
}

// Waits until the command has ended. After an interrupt it gets a moment to
// end by itself, then its job is ended, so the run unwinds only once the
// command is gone.
void wait_for(HANDLE process) {
  const HANDLE waits[] = {process, interrupt_event()};
  if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) return;
  if (::WaitForSingleObject(process, interrupted_grace_ms) == WAIT_OBJECT_0) return;
  ::TerminateJobObject(run_job(), static_cast<UINT>(128 + pending_signal()));
  ::WaitForSingleObject(process, INFINITE);
}

class HostProcessStarter final : public ProcessStarter {
 public:
  HostError run_and_wait(const std::string& program, const std::vector<std::string>& arguments) override {
    const std::wstring application = wide_from_utf8(program);
    std::wstring line = command_line_of(program, arguments);
    STARTUPINFOW startup = startup_with_standard_streams();
    PROCESS_INFORMATION started{};
    // Started suspended, so it is in the job before it can start anything.
    // The program's own files are opened without inheritance, so the
    // command inherits the standard streams only.
    if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                          nullptr, &startup, &started)) {
      return host_error_from_win32(::GetLastError());
    }
    const UniqueHandle process(started.hProcess);
    const UniqueHandle thread(started.hThread);
    if (!::AssignProcessToJobObject(run_job(), process.get())) {
      // A command that would escape the run's end is not run.
      const DWORD error_code = ::GetLastError();
      ::TerminateProcess(process.get(), 1);
      return host_error_from_win32(error_code);
    }
    ::ResumeThread(thread.get());
    wait_for(process.get());
    return HostError::none;
  }
};

}  // namespace

const InterpreterNames host_interpreter_names{"ZEPHLIST_COMSPEC", "zcommand.exe"};

ProcessStarter& host_process_starter() {
  static HostProcessStarter starter;
  return starter;
}

std::string running_program_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return utf8_from_wide(path);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace zephlist
