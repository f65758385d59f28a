#pragma once

#include <windows.h>

#include <string>
#include <variant>
#include <vector>

#include "host/win32/handle.h"

namespace zephlist {

// This process's command line after its name, exactly as written, in code
// page 437: for an interpreter, which must see its line as it was given.
std::string written_command_tail();

struct StartedProcess {
  UniqueHandle process;
  UniqueHandle thread;
};

// Starts a program (a host path) with the caller's standard streams and
// creation flags. Windows hands it one command line: its path in quotes,
// then the arguments after the first (DOS text) as they are, joined by
// blanks. That is a DOS command tail, which the program reads as written;
// no quoting rule of cmd.exe or of the C runtime applies to it. With a job,
// the program is created inside it where the host can, so there is no moment
// in which it belongs to no job; the caller checks (IsProcessInJob) and
// assigns it where the host could not. The Win32 error code when it cannot
// be started.
std::variant<StartedProcess, DWORD> start_process(const std::string& program,
                                                  const std::vector<std::string>& arguments, DWORD flags,
                                                  HANDLE job = nullptr);

}  // namespace zephlist
