#pragma once

#include <string>
#include <vector>

#include "host/error.h"
#include "host/posix/unique_fd.h"

namespace zephlist {

// Where a host path leads: the folder that holds its last component, open
// (O_PATH), and that component's name in it. `through_link`: a link in the
// last component was followed to get here.
struct Place {
  UniqueFd folder;
  std::string name;
  bool through_link = false;
};

// The folders below which links are followed only by link_may_be_followed
// (the mapped drives' folders, "" for the root). The folders themselves and
// what leads to them are the sysop's and resolve as the kernel does.
void set_guarded_folders(std::vector<std::string> folders);

// The one resolver of the POSIX body: host_path taken one component at a
// time from the root (or the working directory), each folder opened with
// O_NOFOLLOW and each link met decided on by its owner before it is read.
// A link below a guarded folder that the rule refuses is link_refused;
// nothing it names is looked at. With follow_last a link in the last
// component is followed in the same way, to the place it names.
HostResult<Place> find_place(const std::string& host_path, bool follow_last);

}  // namespace zephlist
