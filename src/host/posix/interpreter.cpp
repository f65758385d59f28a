/*
 * Gives a command interpreter its POSIX side: it finds programs on PATH, points standard input or
 * output at a file, and replaces the process with the program. Redirection has to come before
 * run_program, since a successful exec never returns and the program inherits the descriptors as
 * they stand then. fail_oversize_writes and run_program share one saved SIGXFSZ action, put back
 * just before exec.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "dos/command_tail.h"
#include "dos/drives.h"
#include "host/environment.h"
#include "host/interpreter.h"
#include "host/posix/error.h"

namespace zephlist {

std::string interpreter_command_tail(int argc, char** argv) { return command_tail(argc, argv); }

std::vector<std::string> program_file_names(std::string_view command) { return {std::string(command)}; }

bool is_program(const std::string& host_path) {
  struct stat status {};
  // The regular-file test matters because a directory also passes X_OK, where it means permission
  // to search.
  return ::stat(host_path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(host_path.c_str(), X_OK) == 0;
}

std::vector<std::string> program_search_path() {
  std::vector<std::string> directories;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return directories;
  std::string_view rest(path);
  for (;;) {
    // With no colon left, substr(0, npos) takes the whole remainder, so the last entry is still
    // tested before the loop ends: "/bin:/usr/bin" gives "/bin", then "/usr/bin".
    const std::size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    if (is_absolute_host_path(entry, host_syntax)) directories.emplace_back(entry);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return directories;
}

HostError redirect_standard_stream(StandardStream stream, HostHandle file, bool append) {
  // The host's files are descriptors here.
  const int fd = static_cast<int>(file);
  if (append) {
    // F_SETFL replaces the status flags, so the present ones are read first and kept. O_APPEND
    // belongs to the open file, which the dup2 copy shares.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_APPEND) < 0) return last_host_error();
  }
  // The copy is not close-on-exec, so the program inherits it.
  const int target = stream == StandardStream::input ? STDIN_FILENO : STDOUT_FILENO;
  return ::dup2(fd, target) >= 0 ? HostError::none : last_host_error();
}

namespace {
void (*given_size_limit_action)(int) = SIG_DFL;
}  // namespace

void fail_oversize_writes() { given_size_limit_action = std::signal(SIGXFSZ, SIG_IGN); }

int run_program(const std::string& program, const std::vector<std::string>& words) {
  std::vector<char*> arguments;
  for (const std::string& word : words) arguments.push_back(const_cast<char*>(word.c_str()));
  arguments.push_back(nullptr);
  // An ignored signal stays ignored across exec, so without this the program would inherit
  // SIG_IGN.
  std::signal(SIGXFSZ, given_size_limit_action);
  ::execv(program.c_str(), arguments.data());
  if (host_error_from_errno(errno) == HostError::out_of_memory) throw std::bad_alloc();
  // Reached only when exec failed; words must hold at least one entry, as the first names the
  // program here.
  std::fprintf(stderr, "%s: %s\n", words[0].c_str(), std::strerror(errno));
  return 126;
}

}  // namespace zephlist
