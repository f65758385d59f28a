#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

#include "dos/host_path.h"
#include "host/files.h"
#include "host/posix/error.h"
#include "host/posix/interrupted.h"
#include "host/posix/path_walk.h"
#include "host/posix/replacement.h"
#include "host/posix/unique_fd.h"

namespace zephlist {

namespace {

constexpr mode_t new_file_mode = 0666;  // less the umask
// How many times in all an open tries a name that another program (another
// run in the same work directory) makes and removes meanwhile.
constexpr int changing_name_attempts = 3;

int fd_of(HostHandle file) { return static_cast<int>(file); }

std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

int open_flags(OpenMode mode) {
  switch (mode) {
    case OpenMode::read_existing: return O_RDONLY;
    case OpenMode::create_new: return O_RDONLY;
    case OpenMode::create_anew: return O_WRONLY;
    case OpenMode::read_write: return O_RDWR;
  }
  return O_RDONLY;
}

// Opens without waiting: a FIFO where a file belongs must not hold the run
// until some other program opens its other end, nor may a terminal become
// the run's own.
int open_at_once(int directory, const char* path, int flags) {
  return retry_interrupted(OnSignal::give_way, [&] {
    return ::openat(directory, path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, new_file_mode);
  });
}

// What the place's name stands for, a link not followed; nullopt when
// nothing does.
HostResult<std::optional<struct stat>> entry_at(const Place& place) {
  struct stat status {};
  if (::fstatat(place.folder.get(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
    return std::optional(status);
  if (errno == ENOENT) return std::optional<struct stat>();
  return last_host_error();
}

bool can_link_unnamed(int fd) {
  struct stat status {};
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return ::fstatat(AT_FDCWD, proc.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool is_null_device(const struct stat& status) {
  static const std::optional<dev_t> null_device = [] {
    struct stat null {};
    return ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) ? std::optional(null.st_rdev) : std::nullopt;
  }();
  return S_ISCHR(status.st_mode) && status.st_rdev == null_device;
}

// Whether the program may open what a name stands for, decided before it is
// opened: a regular file or the null device. Written, a file that grants
// write permission to no one is read only, to root too, as on DOS; read by
// root, a file with a second name may be one another user linked there.
HostError may_open(const struct stat& named, bool writes, bool reads) {
  if (S_ISLNK(named.st_mode)) return HostError::link_refused;
  if (S_ISDIR(named.st_mode)) return HostError::access_denied;
  if (is_null_device(named)) return HostError::none;
  if (!S_ISREG(named.st_mode)) return HostError::device_unavailable;
  if (writes && (named.st_mode & 0222) == 0) return HostError::access_denied;
  if (reads && named.st_nlink > 1 && ::geteuid() == 0) return HostError::link_refused;
  return HostError::none;
}

// Clears the no-wait flag of a file just opened, once it is known to be one
// the program may use.
int clear_no_wait(int fd) { return ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); }

// Opens the place's name, which stood for `named`, and checks that the
// handle is that same file (nothing was put there meanwhile); then clears
// the no-wait flag.
HostResult<UniqueFd> open_named(const Place& place, int flags, const struct stat& named) {
  UniqueFd fd(open_at_once(place.folder.get(), place.name.c_str(), flags | O_NOFOLLOW));
  if (!fd.valid()) return errno == ELOOP ? HostError::link_refused : last_host_error();
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return last_host_error();
  if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) return HostError::access_denied;
  if (!S_ISREG(opened.st_mode) && !is_null_device(opened)) return HostError::device_unavailable;
  if (clear_no_wait(fd.get()) != 0) return last_host_error();
  return fd;
}

// A file the program has just created, as a handle.
HostResult<HostHandle> created_handle(UniqueFd fd) {
  if (clear_no_wait(fd.get()) != 0) return last_host_error();
  return static_cast<HostHandle>(fd.release());
}

HostFiles::Status status_from(const struct stat& status) {
  HostFiles::Status result;
  result.kind = S_ISREG(status.st_mode)   ? HostFiles::EntryKind::file
                : S_ISDIR(status.st_mode) ? HostFiles::EntryKind::directory
                                          : HostFiles::EntryKind::other;
  result.stamp = {nanoseconds(status.st_mtim), nanoseconds(status.st_ctim), static_cast<std::uint64_t>(status.st_dev),
                  static_cast<std::uint64_t>(status.st_ino)};
  result.links = static_cast<std::uint64_t>(status.st_nlink);
  return result;
}

class PosixHostFiles final : public HostFiles {
 public:
  HostResult<HostHandle> open(const std::string& host_path, OpenMode mode, LastLink last_link) override {
    auto found = find_place(host_path, last_link == LastLink::follow);
    if (!found.ok()) return found.error();
    const Place& place = found.value();
    if (mode == OpenMode::create_anew) return open_anew(place);
    if (mode == OpenMode::create_new && place.through_link) return HostError::access_denied;  // a link is there
    // Another program making and removing the same name meanwhile is met
    // by looking again, three times in all.
    for (int attempt = 1;; ++attempt) {
      const auto entry = entry_at(place);
      if (!entry.ok()) return entry.error();
      if (const std::optional<struct stat>& named = entry.value()) {
        if (mode == OpenMode::create_new) return HostError::access_denied;
        const bool writes = mode == OpenMode::read_write;
        if (const HostError error = may_open(*named, writes, true); error != HostError::none) return error;
        // Written in place, a file with a second name would change under
        // that name too: a hard link planted where a shared file belongs.
        if (writes && last_link == LastLink::refuse && S_ISREG(named->st_mode) && named->st_nlink > 1)
          return HostError::link_refused;
        auto fd = open_named(place, open_flags(mode), *named);
        if (!fd.ok()) return fd.error();
        return static_cast<HostHandle>(fd.value().release());
      }
      if (mode == OpenMode::read_existing) return HostError::not_found;
      // No file is created through a link: a dangling one creates nothing.
      if (place.through_link) return HostError::link_refused;
      const int create = O_CREAT | O_EXCL | O_NOFOLLOW;
      UniqueFd fd(open_at_once(place.folder.get(), place.name.c_str(), open_flags(mode) | create));
      if (fd.valid()) return created_handle(std::move(fd));
      if (errno != EEXIST) return last_host_error();
      if (attempt == changing_name_attempts) return HostError::access_denied;  // it keeps vanishing and reappearing
    }
  }

  HostResult<std::size_t> read_at(HostHandle file, std::span<unsigned char> buffer, std::int64_t offset) override {
    std::size_t done = 0;
    while (done < buffer.size()) {
      const ssize_t got = retry_interrupted(OnSignal::give_way, [&] {
        return ::pread(fd_of(file), buffer.data() + done, buffer.size() - done,
                       static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
      });
      if (got < 0) return last_host_error();
      if (got == 0) break;  // end of file
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  HostResult<std::size_t> write_at(HostHandle file, std::span<const unsigned char> bytes,
                                   std::int64_t offset) override {
    return write_all(bytes, [&](std::size_t done) {
      return ::pwrite(fd_of(file), bytes.data() + done, bytes.size() - done,
                      static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    });
  }

  HostResult<std::size_t> append(HostHandle file, std::span<const unsigned char> bytes) override {
    // O_APPEND: the kernel finds the end and writes there in one step.
    const int fd = fd_of(file);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ((flags & O_APPEND) == 0 && ::fcntl(fd, F_SETFL, flags | O_APPEND) < 0)) return last_host_error();
    return write_all(bytes, [&](std::size_t done) { return ::write(fd, bytes.data() + done, bytes.size() - done); });
  }

  HostResult<std::int64_t> length(HostHandle file) override {
    struct stat status {};
    if (::fstat(fd_of(file), &status) != 0) return last_host_error();
    return static_cast<std::int64_t>(status.st_size);
  }

  HostError shorten(HostHandle file, std::int64_t length) override {
    return retry_interrupted(OnSignal::give_way,
                             [&] { return ::ftruncate(fd_of(file), static_cast<off_t>(length)); }) == 0
               ? HostError::none
               : last_host_error();
  }

  HostError close(HostHandle file) override {
    if (const auto temporary = temporaries_.find(fd_of(file)); temporary != temporaries_.end()) {
      // Removed while its lock is held, so no other run takes it meanwhile.
      const Temporary& left = temporary->second;
      if (!left.name.empty()) ::unlinkat(left.directory.get(), left.name.c_str(), 0);
      temporaries_.erase(temporary);
    }
    // Not repeated on EINTR: Linux has released the descriptor by then.
    return ::close(fd_of(file)) == 0 ? HostError::none : last_host_error();
  }

  HostResult<HostHandle> create_temporary(const std::string& host_path) override {
    auto found = find_place(host_path, false);
    if (!found.ok()) return found.error();
    const Place& place = found.value();
    // The file it replaces must be one the program could write in place.
    const auto entry = entry_at(place);
    if (!entry.ok()) return entry.error();
    const std::optional<struct stat>& old_status = entry.value();
    if (old_status) {
      if (const HostError error = may_open(*old_status, true, false); error != HostError::none) return error;
      if (auto old = open_named(place, O_WRONLY, *old_status); !old.ok()) return old.error();
    }
    const std::string& name = place.name;
    UniqueFd directory(retry_interrupted(
        OnSignal::give_way, [&] { return ::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!directory.valid()) return last_host_error();
    remove_leftovers(directory.get(), name);

    Temporary temporary;
    UniqueFd fd(open_at_once(directory.get(), ".", O_TMPFILE | O_RDWR));
    if (fd.valid() && !can_link_unnamed(fd.get())) fd = UniqueFd();
    // The lock tells a later run that this run is alive while the file has
    // a name. Where the file system takes no locks the file goes unlocked,
    // and no run removes it as a leftover.
    if (fd.valid()) {
      ::flock(fd.get(), LOCK_EX | LOCK_NB);  // a new file, which no other run can hold
    } else {
      // No unnamed files here: a name of the temporary kind instead.
      for (;;) {
        temporary.name = temporary_name(name);
        fd = UniqueFd(open_at_once(directory.get(), temporary.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW));
        if (!fd.valid()) {
          if (errno == EEXIST) continue;
          return last_host_error();
        }
        // A run clearing leftovers may have taken it before the lock did;
        // then it is no longer this run's, and another name is tried.
        const bool taken = ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (!taken && names_file(directory.get(), temporary.name, fd.get())) break;
      }
    }
    if (old_status) {
      // The new file is the old one's as far as the host lets it be: a run
      // as root from cron keeps the BBS user's listing readable to the BBS.
      // Without the privilege the owner stays the running user. Only the
      // permission bits pass: never set-user-ID, set-group-ID or sticky.
      (void)::fchown(fd.get(), old_status->st_uid, old_status->st_gid);
      if (::fchmod(fd.get(), old_status->st_mode & 0777) != 0) {
        if (!temporary.name.empty()) ::unlinkat(directory.get(), temporary.name.c_str(), 0);
        return last_host_error();
      }
    }
    temporary.directory = std::move(directory);
    const int handle = fd.release();
    temporaries_.emplace(handle, std::move(temporary));
    return static_cast<HostHandle>(handle);
  }

  HostError put_in_place(HostHandle file, const std::string& host_path) override {
    const auto found = temporaries_.find(fd_of(file));
    if (found == temporaries_.end()) return HostError::other;
    Temporary& temporary = found->second;
    const int directory = temporary.directory.get();
    const std::string name(host_name(host_path, HostSyntax::posix));
    // Its data reaches the device before its name does, and its name before
    // the run goes on: after a power cut the old file or the whole new one.
    if (flush_data(fd_of(file)) != 0) return last_host_error();
    if (temporary.name.empty()) {
      // With no file of that name yet, the file is linked as that name
      // itself and never lies under another one.
      if (link_unnamed(fd_of(file), directory, name) == 0)
        return flush_directory(directory) == 0 ? HostError::none : last_host_error();
      if (errno != EEXIST) return last_host_error();
      for (;;) {
        const std::string aside = temporary_name(name);
        if (link_unnamed(fd_of(file), directory, aside) == 0) {
          temporary.name = aside;
          break;
        }
        if (errno != EEXIST) return last_host_error();
      }
    }
    if (::renameat(directory, temporary.name.c_str(), directory, name.c_str()) != 0) return last_host_error();
    temporary.name.clear();
    return flush_directory(directory) == 0 ? HostError::none : last_host_error();
  }

  HostResult<Status> status(const std::string& host_path) override {
    auto found = find_place(host_path, true);
    if (!found.ok()) return found.error() == HostError::not_found ? HostResult<Status>(Status{}) : found.error();
    const auto entry = entry_at(found.value());
    if (!entry.ok()) return entry.error();
    return entry.value() ? status_from(*entry.value()) : Status{};
  }

  HostResult<Status> handle_status(HostHandle file) override {
    struct stat status {};
    if (::fstat(fd_of(file), &status) != 0) return last_host_error();
    return status_from(status);
  }

  HostResult<std::vector<std::string>> list_directory(const std::string& host_path) override {
    auto found = find_place(host_path, true);
    if (!found.ok()) return found.error();
    const Place& place = found.value();
    UniqueFd fd(retry_interrupted(OnSignal::give_way, [&] {
      return ::openat(place.folder.get(), place.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }));
    if (!fd.valid()) return errno == ELOOP ? HostError::path_not_found : last_host_error();
    DIR* directory = ::fdopendir(fd.get());
    if (directory == nullptr) return last_host_error();
    fd.release();  // the directory stream owns it now
    std::vector<std::string> names;
    int error = 0;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(directory);
      if (entry == nullptr) {
        error = errno;
        break;
      }
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(directory);
    if (error != 0) return host_error_from_errno(error);
    std::sort(names.begin(), names.end());  // char_traits compares as unsigned bytes
    return names;
  }

  HostError remove(const std::string& host_path) override {
    auto found = find_place(host_path, false);
    if (!found.ok()) return found.error();
    return ::unlinkat(found.value().folder.get(), found.value().name.c_str(), 0) == 0 ? HostError::none
                                                                                      : last_host_error();
  }

  std::int64_t clock() override {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
  }

  std::int64_t file_size_limit() override {
    rlimit limit{};
    constexpr std::int64_t none = std::numeric_limits<std::int64_t>::max();
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return none;
    return limit.rlim_cur > static_cast<rlim_t>(none) ? none : static_cast<std::int64_t>(limit.rlim_cur);
  }

  std::string null_device() const override { return "/dev/null"; }

 private:
  // A new file at the place in place of the one there, which is removed
  // first, so that none of its other names is written through. What could
  // not be written in place is refused as before; a link followed on request
  // leads to the file it names, which is emptied.
  static HostResult<HostHandle> open_anew(const Place& place) {
    // Another program making and removing the same name meanwhile (another
    // run in the same work directory) is met by trying again, three times in all.
    for (int attempt = 1;; ++attempt) {
      auto opened = open_anew_once(place);
      if (opened.ok() || opened.error() != HostError::access_denied || attempt == changing_name_attempts)
        return opened;
    }
  }

  static HostResult<HostHandle> open_anew_once(const Place& place) {
    const auto entry = entry_at(place);
    if (!entry.ok()) return entry.error();
    if (const std::optional<struct stat>& named = entry.value()) {
      if (const HostError error = may_open(*named, true, false); error != HostError::none) return error;
      auto old = open_named(place, O_WRONLY, *named);
      if (!old.ok()) return old.error();
      if (!S_ISREG(named->st_mode)) return static_cast<HostHandle>(old.value().release());  // the null device
      if (place.through_link) {
        if (::ftruncate(old.value().get(), 0) != 0) return last_host_error();
        return static_cast<HostHandle>(old.value().release());
      }
      if (::unlinkat(place.folder.get(), place.name.c_str(), 0) != 0 && errno != ENOENT) return last_host_error();
    } else if (place.through_link) {
      return HostError::link_refused;  // nothing is created through a link
    }
    // Exclusive: a name planted meanwhile, a link included, is refused.
    UniqueFd fd(open_at_once(place.folder.get(), place.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW));
    if (!fd.valid()) {
      struct stat named {};
      if (errno == EEXIST && ::fstatat(place.folder.get(), place.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(named.st_mode))
        return HostError::link_refused;
      return last_host_error();
    }
    return created_handle(std::move(fd));
  }

  struct Temporary {
    UniqueFd directory;
    std::string name;  // empty while it has none
  };
  std::map<int, Temporary> temporaries_;  // by descriptor

  // Repeats a partial write until all is written, the host takes no more (a
  // short write) or it fails.
  template <typename Write>
  static HostResult<std::size_t> write_all(std::span<const unsigned char> bytes, Write write) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t put = retry_interrupted(OnSignal::give_way, [&] { return write(done); });
      if (put < 0) return last_host_error();
      if (put == 0) break;  // nothing more fits: a short write
      done += static_cast<std::size_t>(put);
    }
    return done;
  }
};

}  // namespace

HostFiles& host_files() {
  static PosixHostFiles files;
  return files;
}

void guard_links_below_folders(std::vector<std::string> folders) { set_guarded_folders(std::move(folders)); }

std::optional<std::string> read_settings_file(const std::string& host_path, std::size_t limit, std::string& reason) {
  const UniqueFd fd(open_at_once(AT_FDCWD, host_path.c_str(), O_RDONLY));
  struct stat status {};
  if (!fd.valid() || ::fstat(fd.get(), &status) != 0) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  if (S_ISDIR(status.st_mode) || (!S_ISREG(status.st_mode) && !is_null_device(status))) {
    reason = S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    return std::nullopt;
  }
  if (clear_no_wait(fd.get()) != 0) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = retry_interrupted(OnSignal::give_way, [&] { return ::read(fd.get(), buffer, sizeof buffer); });
    if (got < 0) {
      reason = std::strerror(errno);
      return std::nullopt;
    }
    if (got == 0) return text;
    if (text.size() + static_cast<std::size_t>(got) > limit) {
      reason = "larger than " + std::to_string(limit) + " bytes";
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace zephlist
