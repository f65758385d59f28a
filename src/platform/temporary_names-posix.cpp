/*
 * Names, recognises, clears away and links files that are written aside before they replace
 * another. remove_leftovers lists the directory, picks entries by is_temporary_name and unlinks
 * those that are regular files, not locked and still under their name. link_unnamed gives an open
 * file without a name its place in the directory.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <vector>

#include "platform/temporary_names-posix.h"
#include "platform/unique_fd.h"

namespace zephlist {

namespace {
constexpr std::size_t tag_length = 6;
}  // namespace

std::string temporary_name(std::string_view replaced) {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::mt19937_64 random{std::random_device{}()};
  // Both bounds are inclusive and sizeof counts the closing NUL: 63 - 2 = 61, the index of '9'.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
  std::string name = "." + std::string(replaced) + ".";
  for (std::size_t i = 0; i < tag_length; ++i) name += letters[pick(random)];
  return name;
}

bool is_temporary_name(std::string_view entry, std::string_view replaced) {
  // The size is compared first, which keeps the indexing below in range. For "a.zip" it must be 5
  // + 2 + 6 = 13.
  if (entry.size() != replaced.size() + 2 + tag_length || entry[0] != '.' ||
      entry.substr(1, replaced.size()) != replaced || entry[replaced.size() + 1] != '.') {
    return false;
  }
  return std::all_of(entry.end() - tag_length, entry.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

bool names_file(int directory, const std::string& name, int fd) {
  // A symbolic link is compared as itself, not as its target; device and inode together identify a
  // file.
  struct stat by_name {}, by_fd {};
  return ::fstatat(directory, name.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &by_fd) == 0 &&
         by_name.st_dev == by_fd.st_dev && by_name.st_ino == by_fd.st_ino;
}

void remove_leftovers(int directory, std::string_view replaced) {
  UniqueFd listed(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listed.valid()) return;
  DIR* entries = ::fdopendir(listed.get());
  if (entries == nullptr) return;
  listed.release();  // the directory stream owns it now
  // Names are gathered before any is unlinked, so the directory does not change under readdir.
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(entries)) {
    if (is_temporary_name(entry->d_name, replaced)) found.emplace_back(entry->d_name);
  }
  ::closedir(entries);
  for (const std::string& name : found) {
    // O_NONBLOCK keeps a FIFO of that name from blocking the open, and O_NOFOLLOW refuses a link.
    const UniqueFd fd(::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    // A file locked through another descriptor is skipped without waiting. The name is compared
    // after the lock is held, because it may have come to mean another file since the open.
    if (fd.valid() && ::fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode) &&
        ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && names_file(directory, name, fd.get())) {
      ::unlinkat(directory, name.c_str(), 0);
    }
  }
}

int link_unnamed(int fd, int directory, const std::string& name) {
  if (::linkat(fd, "", directory, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT) return -1;
  // Linking a descriptor directly needs a privilege; its /proc name does not.
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, proc.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW);
}

}  // namespace zephlist
