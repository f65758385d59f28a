// pkzip: the archiver bundled for hosts without DOS. It accepts the command
// forms the package stage sends, with DOS paths resolved on the mapped
// drives, and replaces the archive atomically.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "archive_host.h"
#include "archiver.h"
#include "dos/command_tail.h"
#include "dos/drives.h"
#include "dos/failure.h"
#include "dos/path_resolver.h"
#include "host/environment.h"
#include "host/files.h"
#include "host/standard_streams.h"

namespace zephlist {
namespace {

constexpr int status_failed = 1;

void say(std::string_view text) {
  std::fprintf(stderr, "pkzip: %.*s\n", static_cast<int>(text.size()), text.data());
}

// When an allocation fails the archiver reports and ends at once: under a
// limit that tight even the exception that would carry the failure may find
// no memory. The file being written has no name yet, or a name that a later
// run removes.
[[noreturn]] void out_of_memory() {
  std::fputs("pkzip: out of memory\n", stderr);
  std::_Exit(status_failed);
}

std::string refusal(const HostFault& fault) {
  switch (fault.kind) {
    case HostFault::Kind::symbolic_link:
      return "is a symbolic link; left as it is";
    case HostFault::Kind::not_regular:
      return "is not a regular file";
    default:
      return fault.text;
  }
}

int run(const std::vector<std::string>& arguments) {
  const auto parsed = parse_archiver_arguments(arguments);
  if (const auto* message = std::get_if<std::string>(&parsed)) {
    say(*message);
    return status_bad_command_line;
  }
  const ArchiverCommand& command = std::get<ArchiverCommand>(parsed);

  auto drives = host_drives(host_environment());
  if (const auto* message = std::get_if<std::string>(&drives)) {
    say(*message);
    return status_failed;
  }
  PathResolver resolver(host_files(), std::get<Drives>(std::move(drives)));
  auto host_path = [&](const std::string& dos_path) -> std::optional<std::string> {
    auto resolved = resolver.resolve(dos_path);
    if (const FailureKind* kind = std::get_if<FailureKind>(&resolved)) {
      say(dos_path + ": " + std::string(failure_message(*kind)));
      return std::nullopt;
    }
    return std::get<HostPath>(std::move(resolved)).path;
  };

  const auto archive_path = host_path(command.archive);
  if (!archive_path) return status_failed;
  auto location = ArchiveLocation::open(*archive_path);
  if (const auto* fault = std::get_if<HostFault>(&location)) {
    say(command.archive + ": " + fault->text);
    return status_failed;
  }
  ArchiveLocation& place = std::get<ArchiveLocation>(location);

  std::optional<HostFile> old;
  std::optional<unsigned> permissions;
  auto opened = place.open_archive();
  if (auto* file = std::get_if<HostFile>(&opened)) {
    auto facts = file->facts();
    if (const auto* fault = std::get_if<HostFault>(&facts)) {
      say(command.archive + ": " + fault->text);
      return status_failed;
    }
    permissions = std::get<FileFacts>(facts).permissions;
    old = std::move(*file);
  } else if (const HostFault& fault = std::get<HostFault>(opened);
             fault.kind != HostFault::Kind::missing || command.action == ArchiverCommand::Action::set_comment) {
    say(command.archive + ": " + refusal(fault));
    return status_failed;
  }

  std::vector<NewEntry> entries;
  std::optional<std::string> comment;
  if (command.action == ArchiverCommand::Action::add) {
    for (const std::string& name : command.files) {
      const auto path = host_path(name);
      if (!path) return status_failed;
      auto input = open_input(*path);
      auto* file = std::get_if<HostFile>(&input);
      auto facts = file != nullptr ? file->facts() : HostOutcome<FileFacts>(std::get<HostFault>(input));
      if (const auto* fault = std::get_if<HostFault>(&facts)) {
        say(name + ": " + refusal(*fault));
        return status_failed;
      }
      entries.push_back({entry_name(*path), std::move(*file), std::get<FileFacts>(facts).modified});
    }
  } else {
    HostFile input = standard_input();
    auto read = read_comment(input);
    if (const auto* fault = std::get_if<HostFault>(&read)) {
      say("cannot read the comment: " + fault->text);
      return status_failed;
    }
    comment = std::get<std::string>(std::move(read));
  }

  auto temporary = place.create_temporary(permissions);
  if (const auto* fault = std::get_if<HostFault>(&temporary)) {
    say("cannot create a temporary file beside " + command.archive + ": " + fault->text);
    return status_failed;
  }
  TemporaryFile& written = std::get<TemporaryFile>(temporary);
  if (auto message = write_updated_archive(old ? &*old : nullptr, entries, comment, usable_processors(),
                                             written.file())) {
    say(command.archive + ": " + *message);
    return status_failed;
  }
  // Closed before the replacement: Windows replaces no file that is open.
  old.reset();
  if (auto fault = place.put_in_place(written)) {
    say("cannot replace " + command.archive + ": " + fault->text);
    return status_failed;
  }
  for (const NewEntry& entry : entries) std::printf("Added %s\n", entry.name.c_str());
  if (comment) std::printf("Comment set, %zu bytes\n", comment->size());
  return 0;
}

}  // namespace
}  // namespace zephlist

int main(int argc, char** argv) {
  // Nothing may end the archiver unreported: memory and every other failure
  // end it with a message and a failure status.
  std::set_new_handler(zephlist::out_of_memory);
  try {
    zephlist::open_missing_standard_streams();
    zephlist::let_oversized_writes_fail();
    return zephlist::run(zephlist::host_arguments(argc, argv));
  } catch (const std::bad_alloc&) {
    zephlist::say("out of memory");
  } catch (const std::exception& failure) {
    zephlist::say(failure.what());
  }
  return zephlist::status_failed;
}
