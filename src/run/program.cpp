/*
 * Sets up the real host for one run. Drives are worked out from the environment and the working
 * directory, and if that yields a message instead, it goes to standard error and the status is 2
 * before a console exists. Otherwise the platform is put together and run_to_end decides the exit
 * status.
 */
#include "run/program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "platform/command_tail.h"
#include "platform/signals.h"
#include "run/run_sequence.h"

extern char** environ;

namespace zephlist {

namespace {

std::map<std::string, std::string> environment_map() {
  std::map<std::string, std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    // Splits at the first equals sign, so A=b=c gives A the value b=c, and emplace keeps the first
    // of duplicate names.
    if (equals != std::string::npos) environment.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  return environment;
}

std::string working_directory() {
  std::string path(4096, '\0');
  // ERANGE means the path did not fit, so the buffer doubles from 4096 to 8192 and on; another
  // error gives an empty path.
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return {};
    path.resize(path.size() * 2);
  }
  path.resize(path.find('\0'));
  return path;
}

}  // namespace

int run_program(int argc, char** argv) {
  const std::map<std::string, std::string> environment = environment_map();
  auto drives = drives_from_environment(environment, working_directory());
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
  return run_to_end(platform, command_tail(argc, argv));
}

}  // namespace zephlist
