#include "command_files.h"

#include <new>

#include "dos/failure.h"

namespace zephlist {

namespace {

constexpr std::string_view not_regular = "Not a regular file";

// The message for a host error. Lack of memory, whichever call met it, ends
// the interpreter as a failed allocation does: "Out of memory" alone.
std::string message_for(HostError error, Operation operation) {
  if (error == HostError::out_of_memory) throw std::bad_alloc();
  return std::string(failure_message(failure_from_host_error(error, operation)));
}

}  // namespace

// Where a DOS path leads; NUL in any form is the null device. On failure
// the message has been said and the result is empty.
std::optional<HostPath> CommandFiles::host_path(std::string_view dos_path) {
  if (!resolver_) {
    auto drives = find_drives_();
    if (auto* message = std::get_if<std::string>(&drives)) {
      say_(*message);
      return std::nullopt;
    }
    resolver_.emplace(files_, std::get<Drives>(std::move(drives)));
  }
  auto resolved = resolver_->resolve(dos_path);
  if (const FailureKind* kind = std::get_if<FailureKind>(&resolved)) {
    report(*kind, dos_path);
    return std::nullopt;
  }
  return std::get<HostPath>(std::move(resolved));
}

void CommandFiles::report(FailureKind kind, std::string_view dos_path) {
  if (kind == FailureKind::out_of_memory) throw std::bad_alloc();
  say_(std::string(failure_message(kind)) + " - " + std::string(dos_path));
}

// Checks a redirection's open file and empties an output that `>` names:
// nothing, or why it may not be used. It must be a regular file (the null
// device aside), and an output must have no other name that writing it
// would change too.
std::optional<std::string> CommandFiles::checked_for_use(HostHandle file, const HostPath& path, StandardStream stream,
                                                         bool append) {
  if (path.null_device) return std::nullopt;
  const auto status = files_.handle_status(file);
  if (!status.ok()) return message_for(status.error(), Operation::open);
  if (status.value().kind != HostFiles::EntryKind::file) return std::string(not_regular);
  if (stream == StandardStream::input) return std::nullopt;
  if (status.value().links > 1) {
    return message_for(HostError::link_refused, Operation::open);
  }
  if (const HostError error = append ? HostError::none : files_.shorten(file, 0); error != HostError::none) {
    return message_for(error, Operation::write);
  }
  return std::nullopt;
}

// Opens a redirection's file onto a standard stream.
bool CommandFiles::redirect(const std::string& dos_path, StandardStream stream, bool append) {
  const auto path = host_path(dos_path);
  if (!path) return false;
  const bool input = stream == StandardStream::input;
  const auto opened = files_.open(path->path, input ? OpenMode::read_existing : OpenMode::read_write,
                                  input ? LastLink::follow : LastLink::refuse);
  if (!opened.ok()) {
    if (input && opened.error() == HostError::not_found) {
      say_("File not found - " + dos_path);
    } else if (opened.error() == HostError::device_unavailable) {
      say_(std::string(not_regular) + " - " + dos_path);  // the host opens no other kind of file
    } else {
      report(failure_from_host_error(opened.error(), Operation::open), dos_path);
    }
    return false;
  }
  // Closed once it is on its stream: the stream holds a copy of its own.
  const OpenHostFile file(files_, opened.value());
  auto message = checked_for_use(file.get(), *path, stream, append);
  if (!message) {
    if (const HostError error = attach_(stream, file.get(), append); error != HostError::none) {
      message = message_for(error, Operation::open);
    }
  }
  if (message) say_(*message + " - " + dos_path);
  return !message;
}

bool CommandFiles::apply_redirections(const ParsedCommand& command) {
  if (command.input && !redirect(*command.input, StandardStream::input, false)) return false;
  if (command.output && !redirect(*command.output, StandardStream::output, command.append)) return false;
  return true;
}

int CommandFiles::delete_file(const std::vector<std::string>& words) {
  if (words.size() < 2) {
    say_("Required parameter missing");
    return status_refused;
  }
  if (words.size() > 2) {
    say_("Too many parameters");
    return status_refused;
  }
  const auto path = host_path(words[1]);
  if (!path) return status_refused;
  // The null device is no file to delete.
  const HostError error = path->null_device ? HostError::not_found : files_.remove(path->path);
  if (error == HostError::none) return 0;
  if (error == HostError::not_found) {
    say_("File not found");
  } else {
    report(failure_from_host_error(error, Operation::open), words[1]);
  }
  return status_refused;
}

}  // namespace zephlist
