// zcommand: the command interpreter bundled for hosts without DOS. It runs
// one command line, "zcommand /C line", the way the package stage needs it:
// redirections with DOS paths, a built-in DEL, and programs found on PATH.

#include <cstdio>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "command_line.h"
#include "dos/ascii_case.h"
#include "dos/directory_names.h"
#include "dos/drives.h"
#include "dos/failure.h"
#include "dos/host_path.h"
#include "dos/memory_reserve.h"
#include "dos/path_resolver.h"
#include "host/environment.h"
#include "host/files.h"
#include "host/interpreter.h"
#include "host/standard_streams.h"
#include "install/bundled_tools.h"

namespace zephlist {
namespace {

// Status when the command is not found, or found but could not be started,
// as POSIX shells report them.
constexpr int status_not_found = 127;
constexpr int status_refused = 1;

void say(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}

// The message for a host error. Lack of memory, whichever call met it, ends
// the interpreter as a failed allocation does: "Out of memory" alone.
std::string message_for(HostError error, Operation operation) {
  if (error == HostError::out_of_memory) throw std::bad_alloc();
  return std::string(failure_message(failure_from_host_error(error, operation)));
}

// The DOS drives, set up only when a DOS path has to be resolved.
class DosFiles {
 public:
  // Where a DOS path leads; NUL in any form is the null device. On failure
  // the message has been written and the result is empty.
  std::optional<HostPath> host_path(std::string_view dos_path) {
    if (!resolver_) {
      auto drives = host_drives(host_environment());
      if (auto* message = std::get_if<std::string>(&drives)) {
        say(*message);
        return std::nullopt;
      }
      guard_links_below(std::get<Drives>(drives));
      resolver_.emplace(host_files(), std::get<Drives>(std::move(drives)));
    }
    auto resolved = resolver_->resolve(dos_path);
    if (const FailureKind* kind = std::get_if<FailureKind>(&resolved)) {
      report(*kind, dos_path);
      return std::nullopt;
    }
    return std::get<HostPath>(std::move(resolved));
  }

  static void report(FailureKind kind, std::string_view dos_path) {
    if (kind == FailureKind::out_of_memory) throw std::bad_alloc();
    say(std::string(failure_message(kind)) + " - " + std::string(dos_path));
  }

 private:
  std::optional<PathResolver> resolver_;
};

// The program a command names: PATH, then the interpreter's own folder.
std::optional<std::string> find_program(std::string_view command) {
  std::string own(host_folder(running_program_path(), host_syntax));
  if (own.empty()) own = installed_helper_directory();  // where the program cannot tell where it lies
  return zephlist::find_program(host_files(), command, own);
}

constexpr std::string_view not_regular = "Not a regular file";

// Checks a redirection's open file and empties an output that `>` names:
// nothing, or why it may not be used. It must be a regular file (the null
// device aside), and an output must have no other name that writing it
// would change too.
std::optional<std::string> checked_for_use(HostHandle file, const HostPath& path, StandardStream stream, bool append) {
  if (path.null_device) return std::nullopt;
  HostFiles& files = host_files();
  const auto status = files.handle_status(file);
  if (!status.ok()) return message_for(status.error(), Operation::open);
  if (status.value().kind != HostFiles::EntryKind::file) return std::string(not_regular);
  if (stream == StandardStream::input) return std::nullopt;
  if (status.value().links > 1) {
    return message_for(HostError::link_refused, Operation::open);
  }
  if (const HostError error = append ? HostError::none : files.shorten(file, 0); error != HostError::none) {
    return message_for(error, Operation::write);
  }
  return std::nullopt;
}

// Opens a redirection's file onto a standard stream. An input may be a
// sysop's link; an output is never written through one. Neither open waits
// on a FIFO or device, and an output is emptied only once it is known to be
// a file of its own.
bool redirect(DosFiles& dos_files, const std::string& dos_path, StandardStream stream, bool append = false) {
  const auto path = dos_files.host_path(dos_path);
  if (!path) return false;
  HostFiles& files = host_files();
  const bool input = stream == StandardStream::input;
  const auto opened = files.open(path->path, input ? OpenMode::read_existing : OpenMode::read_write,
                                 input ? LastLink::follow : LastLink::refuse);
  if (!opened.ok()) {
    if (input && opened.error() == HostError::not_found) {
      say("File not found - " + dos_path);
    } else if (opened.error() == HostError::device_unavailable) {
      say(std::string(not_regular) + " - " + dos_path);  // the host opens no other kind of file
    } else {
      DosFiles::report(failure_from_host_error(opened.error(), Operation::open), dos_path);
    }
    return false;
  }
  // Closed once it is on its stream: the stream holds a copy of its own.
  const OpenHostFile file(files, opened.value());
  auto message = checked_for_use(file.get(), *path, stream, append);
  if (!message) {
    if (const HostError error = redirect_standard_stream(stream, file.get(), append); error != HostError::none) {
      message = message_for(error, Operation::open);
    }
  }
  if (message) say(*message + " - " + dos_path);
  return !message;
}

bool apply_redirections(DosFiles& dos_files, const ParsedCommand& command) {
  if (command.input && !redirect(dos_files, *command.input, StandardStream::input)) return false;
  if (command.output && !redirect(dos_files, *command.output, StandardStream::output, command.append)) return false;
  return true;
}

// DEL file: one file, no wildcards (a wildcard is no DOS file name).
int delete_file(DosFiles& dos_files, const std::vector<std::string>& words) {
  if (words.size() < 2) {
    say("Required parameter missing");
    return status_refused;
  }
  if (words.size() > 2) {
    say("Too many parameters");
    return status_refused;
  }
  const auto path = dos_files.host_path(words[1]);
  if (!path) return status_refused;
  // The null device is no file to delete.
  const HostError error = path->null_device ? HostError::not_found : host_files().remove(path->path);
  if (error == HostError::none) return 0;
  if (error == HostError::not_found) {
    say("File not found");
  } else {
    DosFiles::report(failure_from_host_error(error, Operation::open), words[1]);
  }
  return status_refused;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The line after "/C" in the interpreter's command tail (the line normally
// comes as one argument; several are joined by blanks), or nothing when it
// was not called with /C.
std::optional<std::string> line_after_slash_c(std::string_view tail) {
  while (!tail.empty() && is_blank(tail.front())) tail.remove_prefix(1);
  if (tail.size() < 2 || !equal_ignoring_case(tail.substr(0, 2), "/C")) return std::nullopt;
  tail.remove_prefix(2);
  if (!tail.empty() && !is_blank(tail.front())) return std::nullopt;
  while (!tail.empty() && is_blank(tail.front())) tail.remove_prefix(1);
  return std::string(tail);
}

int run(int argc, char** argv) {
  fail_oversize_writes();
  const std::optional<std::string> line = line_after_slash_c(interpreter_command_tail(argc, argv));
  if (!line) {
    say("usage: zcommand /C command-line");
    return status_refused;
  }
  const auto parsed = parse_command_line(*line);
  if (std::holds_alternative<CommandLineError>(parsed)) {
    say("Syntax error");
    return status_refused;
  }
  const ParsedCommand& command = std::get<ParsedCommand>(parsed);
  if (command.words.empty()) return 0;

  DosFiles dos_files;
  if (equal_ignoring_case(command.words[0], "DEL")) {
    if (!apply_redirections(dos_files, command)) return status_refused;
    return delete_file(dos_files, command.words);
  }
  const auto program = find_program(command.words[0]);
  if (!program) {
    // On standard error, so that it shows even when the command's output
    // goes to NUL.
    say("Bad command or file name");
    return status_not_found;
  }
  if (!apply_redirections(dos_files, command)) return status_refused;
  return run_program(*program, command.words);
}

}  // namespace
}  // namespace zephlist

int main(int argc, char** argv) {
  zephlist::open_missing_standard_streams();
  // Out of memory is a message, never an abort.
  return zephlist::run_reporting_lack_of_memory(
      [&] { return zephlist::run(argc, argv); },
      [] { zephlist::say(zephlist::failure_message(zephlist::FailureKind::out_of_memory)); }, zephlist::status_refused);
}
