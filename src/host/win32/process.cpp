#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "dos/command.h"
#include "host/signals.h"
#include "host/win32/child_process.h"
#include "host/win32/error.h"
#include "host/win32/handle.h"
#include "host/win32/signals.h"
#include "host/win32/text.h"

namespace zephlist {

namespace {

// How long a command gets to end by itself after an interrupt (the console
// gave it the same Ctrl-C) before it is ended.
constexpr DWORD interrupted_grace_ms = 3000;
// How often the job is asked whether what a command left has ended.
constexpr DWORD job_poll_ms = 10;

// Every command runs in this job, which ends its processes when the
// program's last handle to it closes: however the run ends, no command and
// nothing a command started outlives it. It allows no breakaway, so every
// descendant stays in it.
HANDLE run_job() {
  static const UniqueHandle job = [] {
    UniqueHandle created(::CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (created) {
      ::SetInformationJobObject(created.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    return created;
  }();
  return job.get();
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

// How many processes of the run's job are still running; 0 when the host
// cannot tell.
DWORD active_in_job() {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
  if (!::QueryInformationJobObject(run_job(), JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                   nullptr))
    return 0;
  return accounting.ActiveProcesses;
}

// Ends what a command that returned left running in the job, and waits
// (a few seconds at most) until the job is empty, so that the next command
// never starts into a job still ending the last one's processes. An empty
// job is left alone.
void end_what_the_command_left() {
  if (active_in_job() == 0) return;
  ::TerminateJobObject(run_job(), 1);
  for (DWORD waited = 0; waited < interrupted_grace_ms && active_in_job() != 0; waited += job_poll_ms) {
    ::Sleep(job_poll_ms);
  }
}

class HostProcessStarter final : public ProcessStarter {
 public:
  HostError run_and_wait(const std::string& program, const std::vector<std::string>& arguments) override {
    // Created inside the job where the host can, so a run killed at any
    // moment takes it along; else started suspended and put in the job
    // before it can start anything.
    auto started = start_process(program, arguments, CREATE_SUSPENDED, run_job());
    if (const DWORD* error_code = std::get_if<DWORD>(&started)) return failed_with(host_error_from_win32(*error_code));
    const StartedProcess& command = std::get<StartedProcess>(started);
    BOOL in_job = FALSE;
    if (!::IsProcessInJob(command.process.get(), run_job(), &in_job)) in_job = FALSE;
    if (!in_job && !::AssignProcessToJobObject(run_job(), command.process.get())) {
      // A command that would escape the run's end is not run.
      const DWORD error_code = ::GetLastError();
      ::TerminateProcess(command.process.get(), 1);
      return failed_with(host_error_from_win32(error_code));
    }
    ::ResumeThread(command.thread.get());
    wait_for(command.process.get());
    // What the command left running in the job (no process can leave it)
    // ends with the command, not only with the run.
    end_what_the_command_left();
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
    // A path that filled the buffer may have been cut short.
    if (length < path.size()) {
      path.resize(length);
      return utf8_from_utf16(path);
    }
    path.resize(path.size() * 2);
  }
}

unsigned usable_processors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
  }
  return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace zephlist
