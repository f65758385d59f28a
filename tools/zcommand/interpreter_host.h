#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_error.h"

namespace zephlist {

// What the bundled interpreter needs of its host, one body per host.

// Sets the interpreter's own process up before it does anything: on POSIX
// a file-size limit makes a write fail instead of killing it; on Windows
// Ctrl-C and Ctrl-Break are left to the command, as a DOS shell leaves them.
void set_up_interpreter_process();

// The interpreter's command tail exactly as it was given: on Windows the
// command line itself, since splitting it would take quotes and
// backslashes as syntax.
std::string interpreter_command_tail(int argc, char** argv);

// Where commands are searched for: each directory of PATH that is an
// absolute path, in order, then the interpreter's own. Empty and relative
// entries would name the current directory or lie below it.
std::vector<std::string> command_directories();

// The program that a command (a DOS name without a path) names in a
// directory, or nothing.
std::optional<std::string> program_in(const std::string& directory, std::string_view command);

enum class RedirectedStream { input, output, output_appended };

// Opens a host file onto the interpreter's standard input or output, which
// the command then inherits.
HostError redirect(const std::string& host_path, RedirectedStream stream);

// Runs the program with the words as its arguments (the command first) and
// returns its exit status; when it cannot be started, says why on standard
// error and returns status_not_started.
int run_program(const std::string& program, const std::vector<std::string>& words);

// The status of a command found but not started, as POSIX shells report it.
constexpr int status_not_started = 126;

}  // namespace zephlist
