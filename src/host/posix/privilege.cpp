#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/privilege.h"

namespace zephlist {

UserChange become_working_directory_owner() {
  if (::geteuid() != 0) return {};
  struct stat folder {};
  if (::stat(".", &folder) != 0)
    return {std::string("zephlist: the working directory cannot be examined: ") + std::strerror(errno), {}};
  if (folder.st_uid == 0) return {};
  const std::string taken =
      "zephlist: a run as root takes the owner of the working directory (user " + std::to_string(folder.st_uid);
  // The user's own groups, as a login gives them: a group the folder has
  // but the user is not in would let the run read what the user may not.
  std::vector<char> buffer(16 * 1024);
  passwd entry{};
  passwd* user = nullptr;
  errno = 0;
  if (::getpwuid_r(folder.st_uid, &entry, buffer.data(), buffer.size(), &user) != 0 || user == nullptr)
    return {taken + "), whom the user database does not know", {}};
  // Groups first, the user last: after it the privilege to change is gone.
  if (::initgroups(user->pw_name, user->pw_gid) != 0 || ::setgid(user->pw_gid) != 0 || ::setuid(folder.st_uid) != 0)
    return {taken + ", group " + std::to_string(user->pw_gid) + "), which failed: " + std::strerror(errno), {}};
  return {std::nullopt, std::string(user->pw_name)};
}

std::optional<std::string> cannot_start(const std::string& path) {
  if (::access(path.c_str(), X_OK) == 0) return std::nullopt;
  return std::string(std::strerror(errno));
}

}  // namespace zephlist
