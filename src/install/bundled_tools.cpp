#include "install/bundled_tools.h"

#include <algorithm>
#include <filesystem>
#include <new>

#include "dos/directory_names.h"
#include "dos/host_path.h"
#include "host/interpreter.h"

namespace zephlist {

ProgramRules host_program_rules() { return {host_syntax, program_search_path, program_file_names, is_program}; }

namespace {

// A path in its normal form, as std::filesystem reads one in its generic
// form: '/' is a separator on every host, so a Windows path's '\\' is turned
// to '/' for it and back after (which on Windows itself changes nothing).
// Host paths are UTF-8 text, whatever the host's code page.
std::string normal_path(std::string path, HostSyntax syntax) {
  if (syntax == HostSyntax::windows) std::replace(path.begin(), path.end(), '\\', '/');
  const std::u8string normal =
      std::filesystem::path(std::u8string(path.begin(), path.end())).lexically_normal().generic_u8string();
  std::string text(normal.begin(), normal.end());
  if (syntax == HostSyntax::windows) std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

// The same folder: the same spelling once normalised, or the same directory
// by its device and node.
bool same_folder(HostFiles& files, const std::string& a, const std::string& b, HostSyntax syntax) {
  if (normal_path(a, syntax) == normal_path(b, syntax)) return true;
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
  return archiver && same_folder(files, std::string(host_folder(*archiver, rules.syntax)), own, rules.syntax);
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

InterpreterPlace host_interpreter_place() {
  return {host_syntax, host_interpreter_names, ZEPHLIST_HELPER_RELATIVE, installed_helper_directory()};
}

std::string interpreter_path(const std::map<std::string, std::string>& environment, const std::string& program_path,
                             const InterpreterPlace& place) {
  if (auto named = environment.find(place.names.variable); named != environment.end()) return named->second;
  // Without the program's own absolute path the bundled interpreter is the
  // installed one, if the build knows one; a relative guess would be taken
  // from the BBS's directory. An empty path cannot be started: "Illegal
  // function call".
  const bool absolute = is_absolute_host_path(program_path, place.syntax);
  if (!absolute && place.installed_directory.empty()) return {};
  const std::string directory =
      absolute ? host_joined(host_folder(program_path, place.syntax), place.helper_relative, place.syntax)
               : place.installed_directory;
  return normal_path(host_joined(directory, place.names.bundled, place.syntax), place.syntax);
}

std::string installed_helper_directory() { return ZEPHLIST_INSTALLED_HELPER_DIR; }

}  // namespace zephlist
