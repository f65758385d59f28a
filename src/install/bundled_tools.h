#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/environment.h"
#include "host/files.h"
#include "host/process.h"

// How the installed tree's programs find one another: the bundled
// interpreter beside the program, the programs it runs, and whether the
// archiver it finds is the bundled one.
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

// Whether the PKZIP that the bundled interpreter at interpreter_path finds
// is the bundled archiver: it lies in the interpreter's own folder, no
// folder of PATH holding a program of that name first.
bool runs_bundled_archiver(HostFiles& files, const std::string& interpreter_path,
                           const ProgramRules& rules = host_program_rules());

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

// Where a host keeps the bundled interpreter: how it spells paths, the
// interpreter's names, the helper folder relative to the program's own, and
// the installed helper folder (empty where the tree is unpacked anywhere).
struct InterpreterPlace {
  HostSyntax syntax;
  InterpreterNames names;
  std::string helper_relative;
  std::string installed_directory;
};
// This host's, as the build was configured.
InterpreterPlace host_interpreter_place();

// The variable's value when the environment holds that exact name, else the
// bundled interpreter in the helper directory beside the program's own (in
// the installed helper directory when the program's own path is unknown).
std::string interpreter_path(const std::map<std::string, std::string>& environment, const std::string& program_path,
                             const InterpreterPlace& place = host_interpreter_place());

}  // namespace zephlist
