#include "host/posix/path_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>

#include "host/link_rule.h"
#include "host/posix/error.h"

namespace zephlist {

namespace {

constexpr int folder_flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int links_at_most = 40;  // as the kernel: more is a loop

std::vector<std::string>& guarded_folders() {
  static std::vector<std::string> folders;
  return folders;
}

struct Component {
  std::string name;
  bool guarded;  // below a guarded folder: its links follow the rule
};

std::deque<Component> split(const std::string& path, bool guarded) {
  std::deque<Component> components;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) components.push_back({path.substr(start, slash - start), guarded});
    start = slash + 1;
  }
  return components;
}

// The components of a path, those below the longest guarded folder that
// holds it marked; the folder's own components are not.
std::deque<Component> components_of(const std::string& path) {
  std::deque<Component> components = split(path, false);
  if (path.empty() || path.front() != '/') return components;  // relative: the sysop's, as given
  std::size_t guarded_from = std::string::npos;
  for (const std::string& folder : guarded_folders()) {
    if (path != folder && !path.starts_with(folder + "/")) continue;
    const std::size_t depth = split(folder, false).size();
    if (guarded_from == std::string::npos || depth > guarded_from) guarded_from = depth;
  }
  for (std::size_t i = guarded_from; i < components.size(); ++i) components[i].guarded = true;
  return components;
}

// The owner of what fd is open on; -1 when it cannot be told.
long owner_of(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 ? static_cast<long>(status.st_uid) : -1;
}

// The link `name` in `folder`, if the rule lets it be followed: its
// components, in front of those still to come, and where they start. The
// link itself is opened, so its owner and its text are those of one link,
// even when another is renamed over it meanwhile.
HostError follow(int folder, const Component& link, std::deque<Component>& pending, UniqueFd& start) {
  const UniqueFd opened(::openat(folder, link.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (!opened.valid() || ::fstat(opened.get(), &status) != 0) return last_host_error();
  if (!S_ISLNK(status.st_mode)) return HostError::path_not_found;  // no folder on the way
  if (link.guarded && !link_may_be_followed(status.st_uid, static_cast<std::uint32_t>(owner_of(folder)),
                                            static_cast<std::uint32_t>(::geteuid())))
    return HostError::link_refused;
  std::string target(4096, '\0');
  const ssize_t length = ::readlinkat(opened.get(), "", target.data(), target.size());
  if (length < 0) return last_host_error();
  if (static_cast<std::size_t>(length) >= target.size()) return HostError::bad_name;
  target.resize(static_cast<std::size_t>(length));
  if (target.empty()) return HostError::not_found;
  const std::deque<Component> inner = split(target, link.guarded);
  pending.insert(pending.begin(), inner.begin(), inner.end());
  if (pending.empty()) pending.push_back({".", link.guarded});  // a link to "/"
  if (target.front() == '/') start = UniqueFd(::open("/", folder_flags));
  return target.front() != '/' || start.valid() ? HostError::none : last_host_error();
}

}  // namespace

void set_guarded_folders(std::vector<std::string> folders) { guarded_folders() = std::move(folders); }

HostResult<Place> find_place(const std::string& host_path, bool follow_last) {
  std::deque<Component> pending = components_of(host_path);
  Place place;
  place.folder = UniqueFd(::open(!host_path.empty() && host_path.front() == '/' ? "/" : ".", folder_flags));
  if (!place.folder.valid()) return last_host_error();
  if (pending.empty()) pending.push_back({".", false});
  int links = 0;
  while (!pending.empty()) {
    Component component = std::move(pending.front());
    pending.pop_front();
    if (component.name == "." && !pending.empty()) continue;
    if (pending.empty()) {
      // The last component: a link there is followed only when asked.
      struct stat status {};
      const bool is_link = ::fstatat(place.folder.get(), component.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISLNK(status.st_mode);
      if (!follow_last || !is_link) {
        place.name = std::move(component.name);
        return place;
      }
      place.through_link = true;
    } else {
      UniqueFd next(::openat(place.folder.get(), component.name.c_str(), folder_flags));
      if (next.valid()) {
        place.folder = std::move(next);
        continue;
      }
      if (errno != ENOTDIR && errno != ELOOP) return last_host_error();
    }
    if (++links > links_at_most) return HostError::path_not_found;
    UniqueFd start;
    if (const HostError error = follow(place.folder.get(), component, pending, start); error != HostError::none)
      return error;
    if (start.valid()) place.folder = std::move(start);
  }
  return HostError::not_found;
}

}  // namespace zephlist
