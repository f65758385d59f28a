// pkzip: the archiver bundled for hosts without DOS. It accepts the command
// forms the package stage sends, with DOS paths resolved on the mapped
// drives, and replaces the archive atomically.

#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "archiver.h"
#include "dos/drives.h"
#include "dos/failure.h"
#include "dos/memory_reserve.h"
#include "dos/path_resolver.h"
#include "host/command_tail.h"
#include "host/environment.h"
#include "host/files.h"
#include "host/process.h"
#include "host/signals.h"
#include "host/standard_streams.h"

namespace zephlist {
namespace {

constexpr int status_failed = 1;

void say(std::string_view text) { std::fprintf(stderr, "pkzip: %.*s\n", static_cast<int>(text.size()), text.data()); }

// How a failed update ends: as the program ends on an interrupt, with 128 and
// the signal's number; else as a failure.
int failed_status() { return pending_signal() != 0 ? 128 + pending_signal() : status_failed; }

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
  guard_links_below(std::get<Drives>(drives));
  PathResolver resolver(host_files(), std::get<Drives>(std::move(drives)));
  auto host_file = [&](const std::string& dos_path) -> std::optional<ArchiveUpdate::File> {
    auto resolved = resolver.resolve(dos_path);
    if (const FailureKind* kind = std::get_if<FailureKind>(&resolved)) {
      say(dos_path + ": " + std::string(failure_message(*kind)));
      return std::nullopt;
    }
    return ArchiveUpdate::File{dos_path, std::get<HostPath>(std::move(resolved)).path};
  };

  ArchiveUpdate update;
  auto archive = host_file(command.archive);
  if (!archive) return status_failed;
  update.archive = std::move(*archive);
  for (const std::string& name : command.files) {
    auto file = host_file(name);
    if (!file) return status_failed;
    update.added.push_back(std::move(*file));
  }
  if (command.action == ArchiverCommand::Action::set_comment) {
    auto read = read_comment(read_standard_input);
    if (!read.ok()) {
      say(pending_signal() != 0
              ? std::string("interrupted")
              : "cannot read the comment: " +
                    std::string(failure_message(failure_from_host_error(read.error(), Operation::read))));
      return failed_status();
    }
    update.comment = std::move(read.value());
  }
  update.threads = usable_processors();
  if (auto message = update_archive(host_files(), update)) {
    say(*message);
    return failed_status();
  }
  for (const ArchiveUpdate::File& file : update.added) std::printf("Added %s\n", entry_name(file.host_path).c_str());
  if (update.comment) std::printf("Comment set, %zu bytes\n", update.comment->size());
  return 0;
}

// Nothing may end the archiver unreported: every failure but a lack of
// memory, which every program reports alike, ends it with its message and a
// failure status.
int run_reporting_failures(int argc, char** argv) {
  try {
    open_missing_standard_streams();
    // The program's rule: an interrupt is noted and the archiver unwinds at
    // its next write, leaving the archive as it was; a vanished reader or a
    // file-size limit makes the write fail.
    install_interrupt_handlers();
    return run(host_arguments(argc, argv));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& failure) {
    say(failure.what());
  }
  return status_failed;
}

}  // namespace
}  // namespace zephlist

int main(int argc, char** argv) {
  return zephlist::run_reporting_lack_of_memory(
      [&] { return zephlist::run_reporting_failures(argc, argv); },
      [] { zephlist::say(zephlist::failure_message(zephlist::FailureKind::out_of_memory)); }, zephlist::status_failed);
}
