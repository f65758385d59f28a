#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "dos/console.h"
#include "dos/failure.h"
#include "host/error.h"
#include "host/files.h"
#include "host/process.h"

namespace zephlist {

// The command interpreter that the package stage hands its command lines to.
class CommandInterpreter {
 public:
  static constexpr std::size_t longest_command = 124;

  // bundled_archiver: whether the command lines' PKZIP is the bundled
  // archiver (runs_bundled_archiver in install/bundled_tools.h); never when
  // not given.
  CommandInterpreter(ProcessStarter& starter, Console& console, std::string interpreter_path,
                     std::function<bool(HostFiles&)> bundled_archiver = {});

  // Runs one command line as "<interpreter> /C <line>" and waits. A line
  // longer than 124 characters is not run: "Illegal function call". An
  // interpreter that cannot be started: "Illegal function call", or "Out of
  // memory" when the host lacked memory.
  void run(std::string_view command_line, Site site);

  // The command lines' PKZIP is the bundled archiver.
  bool runs_bundled_archiver(HostFiles& files) const { return bundled_archiver_ && bundled_archiver_(files); }

 private:
  ProcessStarter& starter_;
  Console& console_;
  std::string interpreter_path_;
  std::function<bool(HostFiles&)> bundled_archiver_;
};

}  // namespace zephlist
