#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "dos/drives.h"
#include "host/environment.h"
#include "host/interpreter.h"
#include "host/win32/child_process.h"
#include "host/win32/error.h"
#include "host/win32/text.h"

namespace zephlist {

namespace {

// While the command runs, Ctrl-C and Ctrl-Break are the command's: it gets
// them from the console itself, and the interpreter waits for it to end.
BOOL WINAPI leave_to_the_command(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

}  // namespace

std::string interpreter_command_tail(int, char**) { return written_command_tail(); }

bool is_program(const std::string& host_path) {
  const DWORD attributes = ::GetFileAttributesW(utf16_from_utf8(host_path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::vector<std::string> program_file_names(std::string_view command) {
  const std::string name(command);
  if (name.find('.') != std::string::npos) return {name};
  return {name + ".COM", name + ".EXE"};
}

std::vector<std::string> program_search_path() {
  std::vector<std::string> folders;
  const wchar_t* path = ::_wgetenv(L"PATH");
  if (path == nullptr) return folders;
  const std::string entries = utf8_from_utf16(path);
  std::string_view rest(entries);
  for (;;) {
    const std::size_t semicolon = rest.find(';');
    std::string_view entry = rest.substr(0, semicolon);
    while (entry.size() > 3 && (entry.back() == '\\' || entry.back() == '/')) entry.remove_suffix(1);
    if (is_absolute_host_path(entry, host_syntax)) folders.emplace_back(entry);
    if (semicolon == std::string_view::npos) break;
    rest.remove_prefix(semicolon + 1);
  }
  return folders;
}

HostError redirect_standard_stream(StandardStream stream, HostHandle file, bool append) {
  // The host's files are handles here. The program inherits a copy; one that
  // may only append writes at the end as it is at each write.
  const HANDLE original = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(file));
  HANDLE copy = nullptr;
  const DWORD access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  if (!::DuplicateHandle(::GetCurrentProcess(), original, ::GetCurrentProcess(), &copy, append ? access : 0, TRUE,
                         append ? 0 : DUPLICATE_SAME_ACCESS))
    return last_host_error();
  // Held until the interpreter ends, as the stream it stands for.
  ::SetStdHandle(stream == StandardStream::input ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE, copy);
  return HostError::none;
}

// Windows has no file-size limit that ends a process.
void fail_oversize_writes() {}

// Windows cannot replace a process: the command is started and waited for,
// in the interpreter's job (the program's), so it ends with the run.
int run_program(const std::string& program, const std::vector<std::string>& words) {
  ::SetConsoleCtrlHandler(leave_to_the_command, TRUE);
  auto started = start_process(program, words, 0);
  if (const DWORD* error_code = std::get_if<DWORD>(&started)) {
    if (host_error_from_win32(*error_code) == HostError::out_of_memory) throw std::bad_alloc();
    std::fprintf(stderr, "%s: cannot be started (error %lu)\n", words.front().c_str(), *error_code);
    return 126;
  }
  const StartedProcess& command = std::get<StartedProcess>(started);
  ::WaitForSingleObject(command.process.get(), INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(command.process.get(), &status);
  return static_cast<int>(status);
}

}  // namespace zephlist
