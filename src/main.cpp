#include "run/program.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "platform/command_tail.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"
#include "run/run_sequence.h"

namespace zephlist {

int run_program(int argc, char** argv) {
  open_missing_standard_streams();
  const std::map<std::string, std::string> environment = host_environment();
  auto drives = host_drives(environment);
  if (const std::string* message = std::get_if<std::string>(&drives)) {
    std::fprintf(stderr, "%s\n", message->c_str());
    return 2;
  }
  install_interrupt_handlers();

  std::unique_ptr<Console> console = Console::for_standard_streams();
  Files files(host_files(), std::get<Drives>(std::move(drives)));
  CommandInterpreter commands(host_process_starter(), *console,
                              interpreter_path(environment, running_program_path()));
  Platform platform{files, *console, system_clock(), commands};
  return run_to_end(platform, host_command_tail(argc, argv));
}

}  // namespace zephlist
