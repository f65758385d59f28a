#pragma once

#include <cstdint>

namespace zephlist {

// Whether a symbolic link in the BBS's folders is followed: only when the run
// itself made it or the owner of the folder that holds it did, so that no
// other user who may write a folder leads the run to a file of that user's
// choosing. The same rule as the Linux kernel's protected_symlinks, held in
// every folder and not only in sticky ones others may write.
constexpr bool link_may_be_followed(std::uint32_t link_owner, std::uint32_t folder_owner, std::uint32_t run_user) {
  return link_owner == run_user || link_owner == folder_owner;
}

}  // namespace zephlist
