#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/host_error.h"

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

// The command interpreter that the package stage hands its command lines to.
class CommandInterpreter {
 public:
  static constexpr std::size_t longest_command = 124;

  CommandInterpreter(ProcessStarter& starter, Console& console, std::string interpreter_path);

  // Runs one command line as "<interpreter> /C <line>" and waits. A line
  // longer than 124 characters is not run: "Illegal function call". An
  // interpreter that cannot be started: "Illegal function call", or "Out of
  // memory" when the host lacked memory.
  void run(std::string_view command_line, Site site);

 private:
  ProcessStarter& starter_;
  Console& console_;
  std::string interpreter_path_;
};

// Where the host looks for the interpreter: the environment variable that
// names a sysop's own, and the file name of the bundled one.
struct InterpreterNames {
  const char* variable;
  const char* bundled;
};
// COMSPEC and zcommand on POSIX. On Windows COMSPEC always names cmd.exe,
// which is no DOS interpreter: ZEPHLIST_COMSPEC and zcommand.exe.
extern const InterpreterNames host_interpreter_names;

// The variable's value when the environment holds that exact name, else the
// bundled interpreter in the helper directory beside the program's own.
std::string interpreter_path(const std::map<std::string, std::string>& environment,
                             const std::string& program_path,
                             const InterpreterNames& names = host_interpreter_names);

// The path of the running program, from the host.
std::string running_program_path();

}  // namespace zephlist
