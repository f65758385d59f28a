// pkzip: the archiver bundled for hosts without DOS. It accepts the command
// forms the package stage sends, with DOS paths resolved on the mapped
// drives, and replaces the archive atomically.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "archiver.h"
#include "platform/drives.h"
#include "platform/failure.h"
#include "platform/host_files.h"
#include "platform/path_resolver.h"
#include "platform/standard_streams.h"
#include "platform/unique_fd.h"

namespace zephlist {
namespace {

constexpr int status_failed = 1;

void say(std::string_view text) {
  std::fprintf(stderr, "pkzip: %.*s\n", static_cast<int>(text.size()), text.data());
}

std::string host_error(int error_number) { return std::strerror(error_number); }

struct FileContent {
  std::string bytes;
  struct stat status {};
};

// A whole regular file; minus the host error number when it cannot be read.
std::variant<FileContent, int> read_file(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return -errno;
  FileContent content;
  int error_number = 0;
  if (::fstat(fd.get(), &content.status) < 0) {
    error_number = errno;
  } else if (S_ISDIR(content.status.st_mode)) {
    error_number = EISDIR;
  } else if (!S_ISREG(content.status.st_mode)) {
    error_number = EINVAL;
  } else {
    // Room for the file as it is now, so the string never moves while it
    // is read (a file that grows meanwhile is still read to its new end).
    content.bytes.reserve(static_cast<std::size_t>(content.status.st_size));
    char chunk[65536];
    for (;;) {
      const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
      if (got == 0) break;
      if (got < 0) {
        if (errno == EINTR) continue;
        error_number = errno;
        break;
      }
      content.bytes.append(chunk, static_cast<std::size_t>(got));
    }
  }
  if (error_number != 0) return -error_number;
  return content;
}

// Holds back the interrupt signals while the new archive is written and
// renamed, so an interrupted run leaves no temporary file behind; a signal
// that arrived meanwhile takes effect when the block ends.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal_number);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~InterruptsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Writes the archive aside in its own directory and renames it over the old
// one, so a reader sees either the old archive or the whole new one. No
// fsync, as zip has none: the rename alone is what readers rely on, and
// waiting for the disk would only slow the run.
std::optional<std::string> write_atomically(const std::string& path, const std::string& bytes, mode_t mode) {
  const std::filesystem::path target(path);
  std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  InterruptsHeld held;
  UniqueFd fd(::mkstemp(temporary.data()));
  if (!fd.valid()) return "cannot create a temporary file beside " + path + ": " + host_error(errno);
  int error_number = 0;
  for (std::size_t done = 0; done < bytes.size() && error_number == 0;) {
    const ssize_t written = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno != EINTR) error_number = errno;
    if (written > 0) done += static_cast<std::size_t>(written);
  }
  if (error_number == 0 && ::fchmod(fd.get(), mode) < 0) error_number = errno;
  // Closed here, not when dropped, since a failure to close fails the write.
  if (::close(fd.release()) < 0 && error_number == 0) error_number = errno;
  if (error_number == 0 && ::rename(temporary.c_str(), path.c_str()) < 0) error_number = errno;
  if (error_number != 0) {
    ::unlink(temporary.c_str());
    return "cannot write " + path + ": " + host_error(error_number);
  }
  return std::nullopt;
}

mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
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
  if (*archive_path == "/dev/null") {
    say(command.archive + ": the null device is no zipfile");
    return status_failed;
  }
  std::string archive_bytes;
  mode_t mode = new_file_mode();
  auto archive = read_file(*archive_path);
  if (auto* content = std::get_if<FileContent>(&archive)) {
    archive_bytes = std::move(content->bytes);
    mode = content->status.st_mode & 07777;
  } else if (const int failure = -std::get<int>(archive);
             failure != ENOENT || command.action == ArchiverCommand::Action::set_comment) {
    say(command.archive + ": " + host_error(failure));
    return status_failed;
  }

  std::vector<NewEntry> entries;
  std::optional<std::string> comment;
  if (command.action == ArchiverCommand::Action::add) {
    for (const std::string& file : command.files) {
      const auto path = host_path(file);
      if (!path) return status_failed;
      auto content = read_file(*path);
      if (const int* failure = std::get_if<int>(&content)) {
        say(file + ": " + host_error(-*failure));
        return status_failed;
      }
      FileContent& read = std::get<FileContent>(content);
      entries.push_back({entry_name(*path), std::move(read.bytes), read.status.st_mtime});
    }
  } else {
    auto read = read_comment(STDIN_FILENO);
    if (const int* failure = std::get_if<int>(&read)) {
      say("cannot read the comment: " + host_error(-*failure));
      return status_failed;
    }
    comment = std::get<std::string>(std::move(read));
  }

  auto updated = updated_archive(archive_bytes, entries, comment);
  if (const auto* failure = std::get_if<UpdateFailure>(&updated)) {
    say(command.archive + ": " + failure->message);
    return status_failed;
  }
  if (auto message = write_atomically(*archive_path, std::get<std::string>(updated), mode)) {
    say(*message);
    return status_failed;
  }
  for (const NewEntry& entry : entries) std::printf("Added %s\n", entry.name.c_str());
  if (comment) std::printf("Comment set, %zu bytes\n", comment->size());
  return 0;
}

}  // namespace
}  // namespace zephlist

int main(int argc, char** argv) {
  zephlist::open_missing_standard_streams();
  return zephlist::run(std::vector<std::string>(argv + 1, argv + argc));
}
