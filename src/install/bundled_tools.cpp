#include "install/bundled_tools.h"

#include <filesystem>
#include <new>

#include "dos/directory_names.h"
#include "dos/host_path.h"
#include "host/interpreter.h"

namespace zephlist {

ProgramRules host_program_rules() { return {host_syntax, program_search_path, program_file_names, is_program}; }

namespace {

// The same folder: the same spelling once normalised, or the same directory
// by its device and node.
bool same_folder(HostFiles& files, const std::string& a, const std::string& b) {
  const auto normal = [](const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end())).lexically_normal();
  };
  if (normal(a) == normal(b)) return true;
  const auto one = files.status(a);
  const auto other = files.status(b);
  return one.ok() && other.ok() && one.value().kind == HostFiles::EntryKind::directory &&
         other.value().kind == HostFiles::EntryKind::directory && one.value().stamp.node != 0 &&
         one.value().stamp.device == other.value().stamp.device && one.value().stamp.node == other.value().stamp.node;
}

// The program a command names in one directory: for each of its file
// names in turn, the entry that DOS name stands for, as the program finds
// its files (the exact spelling first, else the first match ignoring case
// in DOS's spelling, in byte order).
std::optional<std::string> program_in(HostFiles& files, const std::string& directory, std::string_view command,
                                      const ProgramRules& rules) {
  const auto names = files.list_directory(directory);
  if (!names.ok() && names.error() == HostError::out_of_memory) throw std::bad_alloc();
  if (!names.ok()) return std::nullopt;
  for (const std::string& file_name : rules.file_names(command)) {
    const std::string* name = matching_entry(names.value(), file_name, rules.syntax, [&](const std::string& entry) {
      return rules.is_program(host_joined(directory, entry, rules.syntax));
    });
    if (name != nullptr) return host_joined(directory, *name, rules.syntax);
  }
  return std::nullopt;
}

}  // namespace

bool runs_bundled_archiver(HostFiles& files, const std::string& interpreter_path, const ProgramRules& rules) {
  if (interpreter_path.empty()) return false;
  const std::string own(host_folder(interpreter_path, rules.syntax));
  const auto archiver = find_program(files, "PKZIP", own, rules);
  return archiver && same_folder(files, std::string(host_folder(*archiver, rules.syntax)), own);
}

std::optional<std::string> find_program(HostFiles& files, std::string_view command, const std::string& own_directory,
                                        const ProgramRules& rules) {
  if (command.find_first_of("/\\:") != std::string_view::npos || command == "." || command == "..") {
    return std::nullopt;
  }
  std::vector<std::string> directories = rules.search_path();
  if (!own_directory.empty()) directories.push_back(own_directory);
  for (const std::string& directory : directories) {
    if (auto program = program_in(files, directory, command, rules)) return program;
  }
  return std::nullopt;
}

std::string interpreter_path(const std::map<std::string, std::string>& environment, const std::string& program_path,
                             const InterpreterNames& names) {
  if (auto named = environment.find(names.variable); named != environment.end()) return named->second;
  // Without the program's own absolute path the bundled interpreter is the
  // installed one, if the build knows one; a relative guess would be taken
  // from the BBS's directory. An empty path cannot be started: "Illegal
  // function call". Host paths are UTF-8 text, whatever the host's code page.
  const std::filesystem::path program(std::u8string(program_path.begin(), program_path.end()));
  const bool absolute = is_absolute_host_path(program_path, host_syntax);
  const std::string installed = installed_helper_directory();
  if (!absolute && installed.empty()) return {};
  const std::filesystem::path directory =
      absolute ? program.parent_path() / ZEPHLIST_HELPER_RELATIVE
               : std::filesystem::path(std::u8string(installed.begin(), installed.end()));
  const std::u8string helper = (directory / names.bundled).lexically_normal().u8string();
  return std::string(helper.begin(), helper.end());
}

std::string installed_helper_directory() { return ZEPHLIST_INSTALLED_HELPER_DIR; }

}  // namespace zephlist
