#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/privilege.h"

namespace zephlist {

namespace {

// The user's supplementary groups as the system lists them; the directory's
// group alone for a user the system does not know.
int set_groups_of(uid_t user, gid_t group) {
  std::vector<char> buffer(16 * 1024);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return ::initgroups(found->pw_name, group);
  return ::setgroups(1, &group);
}

}  // namespace

std::optional<std::string> become_working_directory_owner() {
  if (::geteuid() != 0) return std::nullopt;
  struct stat folder {};
  if (::stat(".", &folder) != 0)
    return std::string("zephlist: the working directory cannot be examined: ") + std::strerror(errno);
  if (folder.st_uid == 0) return std::nullopt;
  // Groups first, the user last: after it the privilege to change is gone.
  if (set_groups_of(folder.st_uid, folder.st_gid) != 0 || ::setgid(folder.st_gid) != 0 ||
      ::setuid(folder.st_uid) != 0) {
    return "zephlist: a run as root takes the owner of the working directory (user " +
           std::to_string(folder.st_uid) + ", group " + std::to_string(folder.st_gid) + "), which failed: " +
           std::strerror(errno);
  }
  return std::nullopt;
}

}  // namespace zephlist
