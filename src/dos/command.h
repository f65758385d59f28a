#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/console.h"
#include "dos/failure.h"
#include "host/environment.h"
#include "host/error.h"
#include "host/files.h"
#include "host/process.h"

namespace zephlist {

// What finding a program takes of its host: how it spells paths, the
// absolute folders of PATH, the file names a command may have, and whether
// a file is a program it may run.
struct ProgramRules {
  HostSyntax syntax;
  std::function<std::vector<std::string>()> search_path;
  std::function<std::vector<std::string>(std::string_view)> file_names;
  std::function<bool(const std::string&)> is_program;
};
// This host's.
ProgramRules host_program_rules();

// The command interpreter that the package stage hands its command lines to.
class CommandInterpreter {
 public:
  static constexpr std::size_t longest_command = 124;

  // bundled: the interpreter is the bundled one, which the sysop did not
  // replace through the environment.
  CommandInterpreter(ProcessStarter& starter, Console& console, std::string interpreter_path, bool bundled = false,
                     ProgramRules rules = host_program_rules());

  // Runs one command line as "<interpreter> /C <line>" and waits. A line
  // longer than 124 characters is not run: "Illegal function call". An
  // interpreter that cannot be started: "Illegal function call", or "Out of
  // memory" when the host lacked memory.
  void run(std::string_view command_line, Site site);

  // The command lines' PKZIP is the bundled archiver: the bundled
  // interpreter runs them, and what it finds for PKZIP lies in its own
  // folder, no folder of PATH holding a program of that name first.
  bool runs_bundled_archiver(HostFiles& files) const;

 private:
  ProcessStarter& starter_;
  Console& console_;
  std::string interpreter_path_;
  bool bundled_;
  ProgramRules rules_;
};

// Where the installed tree keeps the bundled tools, as the build was
// configured: for a program that cannot tell where it lies. Empty where the
// tree is unpacked anywhere (Windows).
std::string installed_helper_directory();

// The program the bundled interpreter runs for a command: searched for in
// each absolute folder of PATH, then in own_directory (none when empty), by
// each of its file names in turn, the exact spelling first, else the first
// case-insensitive match in byte order. The current directory is never
// searched, and a command holding a path separator or a drive is not looked
// up at all. A folder that cannot be listed is passed over, unless the host
// lacked the memory to list it: that throws std::bad_alloc.
std::optional<std::string> find_program(HostFiles& files, std::string_view command, const std::string& own_directory,
                                        const ProgramRules& rules = host_program_rules());

// The variable's value when the environment holds that exact name, else the
// bundled interpreter in the helper directory beside the program's own (in
// the installed helper directory when the program's own path is unknown).
std::string interpreter_path(const std::map<std::string, std::string>& environment,
                             const std::string& program_path,
                             const InterpreterNames& names = host_interpreter_names);

}  // namespace zephlist
