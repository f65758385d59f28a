#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "host/posix/interrupted.h"
#include "host/posix/replacement.h"
#include "host/posix/unique_fd.h"

namespace zephlist {

bool names_file(int directory, const std::string& name, int fd) {
  struct stat by_name {
  }, by_fd{};
  return ::fstatat(directory, name.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &by_fd) == 0 &&
         by_name.st_dev == by_fd.st_dev && by_name.st_ino == by_fd.st_ino;
}

void remove_leftovers(int directory, std::string_view replaced) {
  // Opened anew because closedir closes the descriptor it was given; the caller's directory stays
  // open, with its own read position.
  UniqueFd listed(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listed.valid()) return;
  DIR* entries = ::fdopendir(listed.get());
  if (entries == nullptr) return;
  listed.release();  // the directory stream owns it now
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(entries)) {
    if (is_temporary_name(entry->d_name, replaced)) found.emplace_back(entry->d_name);
  }
  ::closedir(entries);
  for (const std::string& name : found) {
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO of that name from blocking
    // the open.
    const UniqueFd fd(::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    // The name is compared after locking, since the file may have been renamed or replaced between
    // the open and the lock.
    if (fd.valid() && ::fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode) &&
        ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && names_file(directory, name, fd.get())) {
      ::unlinkat(directory, name.c_str(), 0);
    }
  }
}

// Neither flush gives way to a signal that ends the run: a replacement once
// begun is carried through, its data on the device before its name is given
// and its name after.
int flush_data(int fd) {
  return retry_interrupted(OnSignal::finish_first, [&] { return ::fdatasync(fd); });
}

int flush_directory(int directory) {
  const int result = retry_interrupted(OnSignal::finish_first, [&] { return ::fsync(directory); });
  return result != 0 && errno == EINVAL ? 0 : result;
}

int link_unnamed(int fd, int directory, const std::string& name) {
  if (::linkat(fd, "", directory, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  // Other errors, such as EEXIST, are final and go to the caller.
  if (errno != ENOENT) return -1;
  // Linking a descriptor directly needs a privilege; its /proc name does not.
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, proc.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW);
}

}  // namespace zephlist
