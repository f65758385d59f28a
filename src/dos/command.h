#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dos/console.h"
#include "dos/failure.h"
#include "host/error.h"
#include "host/process.h"

namespace zephlist {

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

// Where the installed tree keeps the bundled tools, as the build was
// configured: for a program that cannot tell where it lies. Empty where the
// tree is unpacked anywhere (Windows).
std::string installed_helper_directory();

// The variable's value when the environment holds that exact name, else the
// bundled interpreter in the helper directory beside the program's own (in
// the installed helper directory when the program's own path is unknown).
std::string interpreter_path(const std::map<std::string, std::string>& environment,
                             const std::string& program_path,
                             const InterpreterNames& names = host_interpreter_names);

}  // namespace zephlist
