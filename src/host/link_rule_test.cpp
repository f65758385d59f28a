#include "host/link_rule.h"

#include <gtest/gtest.h>

namespace zephlist {
namespace {

TEST(LinkRule, FollowsOnlyTheRunsOwnLinksAndThoseOfTheFoldersOwner) {
  constexpr std::uint32_t root = 0, bbs = 1000, other = 1001;
  struct Case {
    std::uint32_t link_owner, folder_owner, run_user;
    bool followed;
  };
  const Case cases[] = {
      {bbs, bbs, bbs, true},       // the sysop's own link in the BBS's folder
      {root, root, root, true},    // root's link in a root-owned BBS
      {root, root, bbs, true},     // a folder of the system's, above the BBS
      {bbs, root, bbs, true},      // the run's own link in a folder it may write
      {other, bbs, bbs, false},    // a user who may write the BBS's folder
      {other, root, root, false},  // the same in a root-owned BBS run as root
      {other, other, bbs, true},   // the folder's owner may point it anywhere it could anyway
      {bbs, other, root, false},   // the BBS's user in another's folder, run as root
  };
  for (const Case& c : cases) {
    EXPECT_EQ(link_may_be_followed(c.link_owner, c.folder_owner, c.run_user), c.followed)
        << c.link_owner << " in a folder of " << c.folder_owner << ", run as " << c.run_user;
  }
}

}  // namespace
}  // namespace zephlist
