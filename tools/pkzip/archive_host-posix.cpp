#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <thread>
#include <string_view>
#include <vector>

#include "archive_host.h"
#include "host/posix/replacement.h"

namespace zephlist {

struct HostAccess {
  static int fd(const HostFile& file) { return static_cast<int>(file.handle_); }
  static HostFile adopt(int fd) { return HostFile(fd); }
  static TemporaryFile temporary(HostFile file, std::string name) { return {std::move(file), std::move(name)}; }
};

namespace {

HostFault fault(int error_number) {
  HostFault::Kind kind = HostFault::Kind::other;
  if (error_number == ENOENT) kind = HostFault::Kind::missing;
  return {kind, std::strerror(error_number)};
}

HostFault not_regular() { return {HostFault::Kind::not_regular, "not a regular file"}; }

int fd_of(const HostFile& file) { return HostAccess::fd(file); }

// Opens relative to a directory (or the working directory) without waiting
// on a FIFO or device; a regular file only.
HostOutcome<HostFile> open_regular(int directory, const std::string& path, int flags) {
  const int fd = ::openat(directory, path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags);
  if (fd < 0) {
    if (errno == ELOOP && (flags & O_NOFOLLOW) != 0) return HostFault{HostFault::Kind::symbolic_link, "a symbolic link"};
    return fault(errno);
  }
  HostFile file = HostAccess::adopt(fd);
  struct stat status {};
  if (::fstat(fd, &status) < 0) return fault(errno);
  if (!S_ISREG(status.st_mode)) return not_regular();
  return file;
}

// The permissions given (the old archive's, when there is one) and the old
// archive's owner and group where the privilege allows: a run as root from
// cron keeps the BBS user's archive readable to the BBS.
std::optional<HostFault> set_permissions(int fd, std::optional<unsigned> permissions, int directory,
                                         const std::string& name) {
  if (!permissions) return std::nullopt;
  struct stat old {};
  if (::fstatat(directory, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) (void)::fchown(fd, old.st_uid, old.st_gid);
  if (::fchmod(fd, static_cast<mode_t>(*permissions)) < 0) return fault(errno);
  return std::nullopt;
}

// Holds back the interrupt signals while a temporary name exists, so that
// an interrupt does not leave it behind.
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

}  // namespace

HostFile& HostFile::operator=(HostFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != closed) ::close(static_cast<int>(handle_));
    handle_ = other.handle_;
    other.handle_ = closed;
  }
  return *this;
}

HostFile::~HostFile() {
  if (handle_ != closed) ::close(static_cast<int>(handle_));
}

HostOutcome<std::size_t> HostFile::read(std::span<unsigned char> buffer) {
  for (;;) {
    const ssize_t got = ::read(fd_of(*this), buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return fault(errno);
  }
}

HostOutcome<std::size_t> HostFile::read_at(std::uint64_t offset, std::span<unsigned char> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t got = ::pread(fd_of(*this), buffer.data() + done, buffer.size() - done,
                                static_cast<off_t>(offset + done));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return fault(errno);
    }
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::optional<HostFault> HostFile::write_at(std::uint64_t offset, std::span<const unsigned char> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::pwrite(fd_of(*this), bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(offset + done));
    if (written < 0) {
      if (errno == EINTR) continue;
      return fault(errno);
    }
    done += static_cast<std::size_t>(written);
  }
  return std::nullopt;
}

HostOutcome<FileFacts> HostFile::facts() {
  struct stat status {};
  if (::fstat(fd_of(*this), &status) < 0) return fault(errno);
  return FileFacts{static_cast<std::uint64_t>(status.st_size), status.st_mtime, status.st_mode & 0777u};
}

TemporaryFile::~TemporaryFile() {
  if (!name_.empty() && fd_of(directory_) >= 0) ::unlinkat(fd_of(directory_), name_.c_str(), 0);
}

HostOutcome<ArchiveLocation> ArchiveLocation::open(const std::string& archive_path) {
  const std::size_t slash = archive_path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : archive_path.substr(0, slash);
  const std::string name = slash == std::string::npos ? archive_path : archive_path.substr(slash + 1);
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fault(errno);
  return ArchiveLocation(HostAccess::adopt(fd), name);
}

HostOutcome<HostFile> ArchiveLocation::open_archive() { return open_regular(fd_of(directory_), name_, O_NOFOLLOW); }

HostOutcome<TemporaryFile> ArchiveLocation::create_temporary(std::optional<unsigned> permissions) {
  remove_leftovers();
  const int fd = ::openat(fd_of(directory_), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    // File systems without unnamed files refuse them in one of these ways.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return create_named_temporary(permissions);
    return fault(errno);
  }
  HostFile file = HostAccess::adopt(fd);
  // The lock tells a later run that the file's owner is alive, once it has
  // a name on its way into place; a file system that takes no locks leaves
  // it unlocked.
  ::flock(fd, LOCK_EX | LOCK_NB);
  if (auto failure = set_permissions(fd, permissions, fd_of(directory_), name_)) return *failure;
  return HostAccess::temporary(std::move(file), "");
}

HostOutcome<TemporaryFile> ArchiveLocation::create_named_temporary(std::optional<unsigned> permissions) {
  const int directory = fd_of(directory_);
  for (;;) {
    const std::string name = temporary_name(name_);
    const int fd = ::openat(directory, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fault(errno);
    }
    HostFile file = HostAccess::adopt(fd);
    const int duplicate = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0) {
      const int error_number = errno;
      ::unlinkat(directory, name.c_str(), 0);
      return fault(error_number);
    }
    TemporaryFile temporary = HostAccess::temporary(std::move(file), name);
    temporary.directory_ = HostAccess::adopt(duplicate);
    // Another run clearing leftovers may have taken the file between its
    // creation and the lock; then it is no longer this run's, and another
    // name is tried.
    // A file system that takes no locks leaves the file unlocked.
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) < 0 && errno == EWOULDBLOCK;
    if (taken || !names_file(directory, name, fd)) {
      temporary.name_.clear();
      continue;
    }
    if (auto failure = set_permissions(fd, permissions, fd_of(directory_), name_)) return *failure;
    return temporary;
  }
}

void ArchiveLocation::remove_leftovers() { zephlist::remove_leftovers(fd_of(directory_), name_); }

std::optional<HostFault> ArchiveLocation::put_in_place(TemporaryFile& temporary) {
  const int directory = fd_of(directory_);
  const int fd = fd_of(temporary.file_);
  InterruptsHeld held;
  if (temporary.name_.empty()) {
    // With no archive there yet, the file is linked as the archive itself,
    // which leaves no moment when it lies under another name.
    if (link_unnamed(fd, directory, name_) == 0) return std::nullopt;
    if (errno != EEXIST) return fault(errno);
    for (;;) {
      const std::string name = temporary_name(name_);
      if (link_unnamed(fd, directory, name) == 0) {
        temporary.name_ = name;
        break;
      }
      if (errno != EEXIST) return fault(errno);
    }
    const int duplicate = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0) {
      const int error_number = errno;
      ::unlinkat(directory, temporary.name_.c_str(), 0);
      temporary.name_.clear();
      return fault(error_number);
    }
    temporary.directory_ = HostAccess::adopt(duplicate);
  }
  if (::renameat(directory, temporary.name_.c_str(), directory, name_.c_str()) < 0) return fault(errno);
  temporary.name_.clear();
  return std::nullopt;
}

HostOutcome<HostFile> open_input(const std::string& path) { return open_regular(AT_FDCWD, path, 0); }

HostFile standard_input() { return HostAccess::adopt(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)); }

unsigned usable_processors() {
  cpu_set_t usable;
  if (::sched_getaffinity(0, sizeof usable, &usable) == 0) return static_cast<unsigned>(std::max(CPU_COUNT(&usable), 1));
  return std::max(std::thread::hardware_concurrency(), 1u);
}

void let_oversized_writes_fail() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace zephlist
