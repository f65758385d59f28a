#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/error.h"
#include "host/files.h"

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
// Puts a file opened through host_files() on standard input or standard
// output for the program run next, output appended at the end as it is at
// each write when `append`. The file stays open where it was.
HostError redirect_standard_stream(StandardStream stream, HostHandle file, bool append);

// Makes a write past the host's file-size limit fail instead of ending the
// interpreter; the program it runs gets the setting the interpreter was given.
void fail_oversize_writes();

// Runs the program with words as its arguments (words[0] first) and returns
// its exit status. A host that can replace this process with the program
// does so, and returns only when it could not be started: then it has said
// why on standard error, and the status is 126. A host short of memory for
// starting it throws std::bad_alloc, as a failed allocation does.
int run_program(const std::string& program, const std::vector<std::string>& words);

}  // namespace zephlist
