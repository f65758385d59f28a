#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/error.h"

namespace zephlist {

// What the bundled interpreter needs from its host beyond the shared file
// services.

// The interpreter's command tail exactly as it was given (on Windows the
// command line itself, since splitting it would take quotes and
// backslashes as syntax).
std::string interpreter_command_tail(int argc, char** argv);

// A regular file this process may run.
bool is_program(const std::string& host_path);

// The names a command may have as a program file, in the order they are
// looked for: the command itself, or on Windows NAME.COM, then NAME.EXE
// (a name with an extension only as itself), as DOS looked for them.
std::vector<std::string> program_file_names(std::string_view command);

// The absolute directories of PATH in order; empty and relative entries are
// left out, so the current directory is never searched.
std::vector<std::string> program_search_path();

enum class StandardStream { input, output };
// Puts the file on standard input (read only) or standard output (created,
// then truncated or appended to) for the program run next.
HostError redirect_standard_stream(StandardStream stream, const std::string& host_path, bool append);

// Makes a write past the host's file-size limit fail instead of ending the
// interpreter; the program it runs gets the setting the interpreter was given.
void fail_oversize_writes();

// Runs the program with words as its arguments (words[0] first) and returns
// its exit status. A host that can replace this process with the program
// does so, and returns only when it could not be started: then it has said
// why on standard error, and the status is 126.
int run_program(const std::string& program, const std::vector<std::string>& words);

}  // namespace zephlist
