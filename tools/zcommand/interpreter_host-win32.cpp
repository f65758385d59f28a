#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "interpreter_host.h"
#include "platform/command.h"
#include "platform/host_error-win32.h"
#include "platform/process-win32.h"
#include "platform/text-win32.h"
#include "platform/utf16-win32.h"

namespace zephlist {

namespace {

// The command waits with the interpreter; the keys that interrupt it reach
// it from the console directly.
BOOL WINAPI leave_to_the_command(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

// "X:\..." or "\\server\share\...": a path that names no directory relative
// to the current one.
bool absolute_directory(std::string_view entry) {
  const bool drive = entry.size() >= 3 && std::isalpha(static_cast<unsigned char>(entry[0])) && entry[1] == ':' &&
                     (entry[2] == '\\' || entry[2] == '/');
  return drive || entry.starts_with("\\\\");
}

bool is_file(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

void set_up_interpreter_process() { ::SetConsoleCtrlHandler(leave_to_the_command, TRUE); }

std::string interpreter_command_tail(int, char**) { return written_command_tail(); }

std::vector<std::string> command_directories() {
  std::vector<std::string> directories;
  if (const wchar_t* path = ::_wgetenv(L"PATH")) {
    const std::string entries = utf8_from_utf16(path);
    std::string_view rest(entries);
    for (;;) {
      const std::size_t semicolon = rest.find(';');
      const std::string_view entry = rest.substr(0, semicolon);
      if (absolute_directory(entry)) directories.emplace_back(entry);
      if (semicolon == std::string_view::npos) break;
      rest.remove_prefix(semicolon + 1);
    }
  }
  if (std::string own = running_program_path(); !own.empty()) {
    own.resize(own.find_last_of("\\/"));
    directories.push_back(own);
  }
  return directories;
}

// As DOS searched: the name with .COM, then with .EXE; a name that gives
// its extension only as itself. Windows names are case-insensitive already.
std::optional<std::string> program_in(const std::string& directory, std::string_view command) {
  const std::string name = utf8_from_utf16(wide_from_cp437(command));
  std::vector<std::string> candidates;
  if (name.find('.') != std::string::npos) {
    candidates.push_back(name);
  } else {
    candidates = {name + ".COM", name + ".EXE"};
  }
  std::string folder = directory;
  if (!folder.ends_with('\\') && !folder.ends_with('/')) folder += '\\';
  for (const std::string& candidate : candidates) {
    if (is_file(utf16_from_utf8(folder + candidate))) return folder + candidate;
  }
  return std::nullopt;
}

HostError redirect(const std::string& host_path, RedirectedStream stream) {
  const bool input = stream == RedirectedStream::input;
  const DWORD access = input ? GENERIC_READ : stream == RedirectedStream::output_appended ? FILE_APPEND_DATA : GENERIC_WRITE;
  const DWORD disposition = input ? OPEN_EXISTING : stream == RedirectedStream::output_appended ? OPEN_ALWAYS : CREATE_ALWAYS;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE file = ::CreateFileW(utf16_from_utf8(host_path).c_str(), access,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_host_error();
  // Held until the interpreter ends, as the stream it stands for.
  ::SetStdHandle(input ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE, file);
  return HostError::none;
}

// The command runs in the interpreter's job (the program's), so it ends
// with the run.
int run_program(const std::string& program, const std::vector<std::string>& words) {
  auto started = start_process(program, words, 0);
  if (const DWORD* error_code = std::get_if<DWORD>(&started)) {
    std::fprintf(stderr, "%s: cannot be started (error %lu)\n", words.front().c_str(), *error_code);
    return status_not_started;
  }
  const StartedProcess& command = std::get<StartedProcess>(started);
  ::WaitForSingleObject(command.process.get(), INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(command.process.get(), &status);
  return static_cast<int>(status);
}

}  // namespace zephlist
