#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "dos/drives.h"
#include "dos/fatal_report.h"
#include "dos/memory_reserve.h"
#include "host/clock.h"
#include "host/command_tail.h"
#include "host/console.h"
#include "host/environment.h"
#include "host/files.h"
#include "host/privilege.h"
#include "host/process.h"
#include "host/signals.h"
#include "host/standard_streams.h"
#include "install/bundled_tools.h"
#include "run/run_sequence.h"

// The composition root: the real host's services wired into one run.
namespace zephlist {
namespace {

int run_program(int argc, char** argv) {
  open_missing_standard_streams();
  // Before anything is opened: everything the run reads, it reads as the BBS.
  const UserChange change = become_working_directory_owner();
  if (change.failure) {
    std::fprintf(stderr, "%s\n", change.failure->c_str());
    return 2;
  }
  const std::map<std::string, std::string> environment = host_environment();
  auto drives = host_drives(environment);
  if (const std::string* message = std::get_if<std::string>(&drives)) {
    std::fprintf(stderr, "%s\n", message->c_str());
    return 2;
  }
  guard_links_below(std::get<Drives>(drives));
  install_interrupt_handlers();

  std::unique_ptr<Console> console = make_standard_console();
  Files files(host_files(), std::get<Drives>(std::move(drives)));
  const std::string interpreter = interpreter_path(environment, running_program_path());
  // The run goes on (the command fails at its place), but the sysop learns why.
  if (const std::optional<std::string> reason = change.user ? cannot_start(interpreter) : std::nullopt) {
    std::fprintf(stderr,
                 "zephlist: user %s, whom a run as root takes as the owner of the working directory, cannot start "
                 "the command interpreter %s: %s\n",
                 change.user->c_str(), interpreter.c_str(), reason->c_str());
  }
  // The bundled archiver's comment is checked when the sysop did not name an
  // interpreter of their own.
  const bool bundled = !environment.contains(host_interpreter_names.variable);
  CommandInterpreter commands(host_process_starter(), *console, interpreter, [bundled, interpreter](HostFiles& files) {
    return bundled && runs_bundled_archiver(files, interpreter);
  });
  Platform platform{files, *console, system_clock(), commands};
  return run_to_end(platform, host_command_tail(argc, argv));
}

// Memory can run out before the run's own handler is in place (the
// environment, the DOSBox configuration, the drives) or after it gave up.
int run_program_to_a_status(int argc, char** argv) {
  return run_reporting_lack_of_memory(
      [&] { return run_program(argc, argv); },
      [] {
        report_failure_to_standard_error(Failure(FailureKind::out_of_memory, {Site::memory, Operation::allocate}));
      },
      1);
}

}  // namespace
}  // namespace zephlist

int main(int argc, char** argv) { return zephlist::run_program_to_a_status(argc, argv); }
