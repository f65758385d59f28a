#include "dos/command.h"

#include <filesystem>
#include <utility>

#include "dos/drives.h"
#include "host/environment.h"
#include "host/signals.h"

namespace zephlist {

CommandInterpreter::CommandInterpreter(ProcessStarter& starter, Console& console, std::string interpreter_path)
    : starter_(starter), console_(console), interpreter_path_(std::move(interpreter_path)) {}

void CommandInterpreter::run(std::string_view command_line, Site site) {
  if (command_line.size() > longest_command) {
    throw Failure(FailureKind::illegal_function_call, {site, Operation::check_command});
  }
  check_interrupt();
  console_.before_command();
  const HostError result =
      starter_.run_and_wait(interpreter_path_, {interpreter_path_, "/C", std::string(command_line)});
  console_.after_command();
  if (result != HostError::none)
    throw Failure(failure_from_host_error(result, Operation::start), {site, Operation::start});
  // A signal that arrived while the command ran ends the run only now, after
  // the command has been waited for and the console knows where it stopped.
  check_interrupt();
}

std::string interpreter_path(const std::map<std::string, std::string>& environment,
                             const std::string& program_path, const InterpreterNames& names) {
  if (auto named = environment.find(names.variable); named != environment.end()) return named->second;
  // Without the program's own absolute path the bundled interpreter cannot be
  // found; a relative guess would be taken from the BBS's directory. An empty
  // path cannot be started: "Illegal function call".
  // Host paths are UTF-8 text, whatever the host's own code page.
  const std::filesystem::path program(std::u8string(program_path.begin(), program_path.end()));
  if (!is_absolute_host_path(program_path, host_syntax)) return {};
  const std::u8string helper =
      (program.parent_path() / ZEPHLIST_HELPER_RELATIVE / names.bundled).lexically_normal().u8string();
  return std::string(helper.begin(), helper.end());
}

}  // namespace zephlist
