// zcommand: the command interpreter bundled for hosts without DOS. It runs
// one command line, "zcommand /C line", the way the package stage needs it:
// redirections with DOS paths, a built-in DEL, and programs found on PATH.

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "command_files.h"
#include "command_line.h"
#include "dos/ascii_case.h"
#include "dos/directory_names.h"
#include "dos/drives.h"
#include "dos/failure.h"
#include "dos/host_path.h"
#include "dos/memory_reserve.h"
#include "host/environment.h"
#include "host/files.h"
#include "host/interpreter.h"
#include "host/standard_streams.h"
#include "install/bundled_tools.h"

namespace zephlist {
namespace {

// Status when the command is not found, or found but could not be started,
// as POSIX shells report them.
constexpr int status_not_found = 127;

void say(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}

// The program a command names: PATH, then the interpreter's own folder.
std::optional<std::string> find_program(std::string_view command) {
  std::string own(host_folder(running_program_path(), host_syntax));
  if (own.empty()) own = installed_helper_directory();  // where the program cannot tell where it lies
  return zephlist::find_program(host_files(), command, own);
}

int run(int argc, char** argv) {
  fail_oversize_writes();
  const std::optional<std::string> line = line_after_slash_c(interpreter_command_tail(argc, argv));
  if (!line) {
    say("usage: zcommand /C command-line");
    return status_refused;
  }
  const auto parsed = parse_command_line(*line);
  if (std::holds_alternative<CommandLineError>(parsed)) {
    say("Syntax error");
    return status_refused;
  }
  const ParsedCommand& command = std::get<ParsedCommand>(parsed);
  if (command.words.empty()) return 0;

  CommandFiles files(
      host_files(),
      [] {
        auto drives = host_drives(host_environment());
        if (const Drives* found = std::get_if<Drives>(&drives)) guard_links_below(*found);
        return drives;
      },
      redirect_standard_stream, say);
  if (equal_ignoring_case(command.words[0], "DEL")) {
    if (!files.apply_redirections(command)) return status_refused;
    return files.delete_file(command.words);
  }
  const auto program = find_program(command.words[0]);
  if (!program) {
    // On standard error, so that it shows even when the command's output
    // goes to NUL.
    say("Bad command or file name");
    return status_not_found;
  }
  if (!files.apply_redirections(command)) return status_refused;
  return run_program(*program, command.words);
}

}  // namespace
}  // namespace zephlist

int main(int argc, char** argv) {
  zephlist::open_missing_standard_streams();
  // Out of memory is a message, never an abort.
  return zephlist::run_reporting_lack_of_memory(
      [&] { return zephlist::run(argc, argv); },
      [] { zephlist::say(zephlist::failure_message(zephlist::FailureKind::out_of_memory)); },
      zephlist::status_refused);
}
