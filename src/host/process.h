#pragma once

#include <string>
#include <vector>

#include "host/error.h"

namespace zephlist {

// Starting a program and waiting for it: the seam where tests record or fail
// what is started.
class ProcessStarter {
 public:
  virtual ~ProcessStarter() = default;
  // Starts the program with these arguments (argv[0] first) in the working
  // directory with the environment inherited, and waits for it. Returns
  // none when it ran (its status is not looked at), or why it could not be
  // started.
  virtual HostError run_and_wait(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

ProcessStarter& host_process_starter();

// Where the host looks for the interpreter: the environment variable that
// names a sysop's own, and the file name of the bundled one.
struct InterpreterNames {
  const char* variable;
  const char* bundled;
};
// COMSPEC and zcommand on POSIX. On Windows COMSPEC always names cmd.exe,
// which is no DOS interpreter: ZEPHLIST_COMSPEC and zcommand.exe.
extern const InterpreterNames host_interpreter_names;

// The path of the running program, from the host.
std::string running_program_path();

// How many processors this process may run on; at least 1.
unsigned usable_processors();

}  // namespace zephlist
