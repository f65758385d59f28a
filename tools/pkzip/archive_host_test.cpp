// The archiver's host file operations that every host's body keeps alike,
// on a real temporary directory.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "archive_host.h"
#include "support/archive_host_helpers.h"
#include "support/temp_dir.h"

namespace zephlist {
namespace {

using testing::location_of;
using testing::names_in;
using testing::TempDir;

TEST(ArchiveHost, LeftoversWithoutALivingOwnerAreRemoved) {
  TempDir dir;
  // Names of this archive's temporary files, and names that only look alike.
  for (const char* name : {".Q.ZIP.a1B2c3", ".Q.ZIP.zzzzzz", ".Q.ZIP.abc12", ".Q.ZIP.abc1234", ".R.ZIP.a1B2c3",
                           "Q.ZIP.a1B2c3", ".Q.ZIP.a1-2c3"}) {
    dir.write_file(name, "left");
  }
  // One still held by its owner.
  const std::vector<std::string> left = names_in(dir);
  ArchiveLocation owner = location_of(dir);
  auto held = owner.create_named_temporary(std::nullopt);
  std::vector<std::string> held_name;
  std::ranges::set_difference(names_in(dir), left, std::back_inserter(held_name));
  ASSERT_EQ(held_name.size(), 1u);

  ArchiveLocation later = location_of(dir);
  const std::vector<std::string> before = names_in(dir);
  auto temporary = later.create_temporary(std::nullopt);
  ASSERT_TRUE(std::holds_alternative<TemporaryFile>(temporary));
  // Where the host has no unnamed files, the new temporary file has a name.
  std::vector<std::string> names;
  std::ranges::set_intersection(names_in(dir), before, std::back_inserter(names));
  std::vector<std::string> expected{".Q.ZIP.a1-2c3", ".Q.ZIP.abc12", ".Q.ZIP.abc1234", ".R.ZIP.a1B2c3",
                                    "Q.ZIP.a1B2c3", held_name[0]};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  EXPECT_LE(names_in(dir).size(), expected.size() + 1);
}

}  // namespace
}  // namespace zephlist
