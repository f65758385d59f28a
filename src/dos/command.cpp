#include "dos/command.h"

#include <utility>

#include "host/signals.h"

namespace zephlist {

CommandInterpreter::CommandInterpreter(ProcessStarter& starter, Console& console, std::string interpreter_path,
                                       std::function<bool(HostFiles&)> bundled_archiver)
    : starter_(starter),
      console_(console),
      interpreter_path_(std::move(interpreter_path)),
      bundled_archiver_(std::move(bundled_archiver)) {}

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

}  // namespace zephlist
