/*
 * Handles the POSIX side of running one command: it finds executables in directories, puts files
 * on standard input or output, and then replaces the interpreter with the program. Redirections
 * work because open standard descriptors survive exec. Process setup must come before the run,
 * which puts back the signal disposition saved there.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "interpreter_host.h"
#include "platform/ascii_case.h"
#include "platform/command.h"
#include "platform/command_tail.h"
#include "platform/host_error-posix.h"
#include "platform/host_files.h"
#include "platform/unique_fd.h"

namespace zephlist {

namespace {

// What SIGXFSZ did before setup ignored it; run_program restores it for the program.
void (*size_limit_disposition)(int) = SIG_DFL;

// stat follows symbolic links, so a link to an executable counts. The regular-file test is needed
// because directories usually pass X_OK too.
bool is_program(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

void set_up_interpreter_process() { size_limit_disposition = std::signal(SIGXFSZ, SIG_IGN); }

std::string interpreter_command_tail(int argc, char** argv) { return command_tail(argc, argv); }

std::vector<std::string> command_directories() {
  std::vector<std::string> directories;
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    for (;;) {
      const std::size_t colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      // "/bin::tools:/usr/bin" yields "/bin" and "/usr/bin": the empty and relative entries are
      // dropped.
      if (!entry.empty() && entry.front() == '/') directories.emplace_back(entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (const std::string own = running_program_path(); !own.empty()) {
    directories.push_back(std::filesystem::path(own).parent_path().string());
  }
  return directories;
}

// The exact spelling first, else the first case-insensitive match in byte
// order.
std::optional<std::string> program_in(const std::string& directory, std::string_view command) {
  const auto names = host_files().list_directory(directory);
  // A directory that cannot be listed counts as holding no match, not as an error.
  if (!names.ok()) return std::nullopt;
  const std::string* name = matching_entry(
      names.value(), command, [&](const std::string& entry) { return is_program(directory + "/" + entry); });
  if (name == nullptr) return std::nullopt;
  return directory + "/" + *name;
}

HostError redirect(const std::string& host_path, RedirectedStream stream) {
  const int flags = stream == RedirectedStream::input            ? O_RDONLY
                    : stream == RedirectedStream::output_appended ? O_WRONLY | O_CREAT | O_APPEND
                                                                  : O_WRONLY | O_CREAT | O_TRUNC;
  // The umask narrows 0666 when a file is created. O_CLOEXEC keeps this extra descriptor out of
  // the program.
  const UniqueFd fd(::open(host_path.c_str(), flags | O_CLOEXEC, 0666));
  if (!fd.valid()) return host_error_from_errno(errno);
  // The copy is not close-on-exec.
  const int target = stream == RedirectedStream::input ? STDIN_FILENO : STDOUT_FILENO;
  return ::dup2(fd.get(), target) < 0 ? host_error_from_errno(errno) : HostError::none;
}

// The interpreter becomes the program, so the program's status is the
// interpreter's.
int run_program(const std::string& program, const std::vector<std::string>& words) {
  std::vector<char*> arguments;
  // The pointers borrow from words, which must stay unchanged until execv; execv does not write
  // through them.
  for (const std::string& word : words) arguments.push_back(const_cast<char*>(word.c_str()));
  arguments.push_back(nullptr);
  // An ignored signal stays ignored across exec, so without this the program would inherit the
  // interpreter's setting.
  std::signal(SIGXFSZ, size_limit_disposition);
  ::execv(program.c_str(), arguments.data());
  // Reached only when execv fails, since success never returns. words must not be empty.
  const std::string message = words.front() + ": " + std::strerror(errno) + "\n";
  std::fwrite(message.data(), 1, message.size(), stderr);
  return status_not_started;
}

}  // namespace zephlist
