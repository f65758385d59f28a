// What only the POSIX host can tell of its paths: the real one.
#include "host/environment.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace zephlist {
namespace {

using testing::TempDir;

TEST(PosixEnvironment, RealPathsHaveTheirLinksResolved) {
  TempDir temp;
  temp.make_directory("real/BBS");
  std::filesystem::create_directory_symlink(temp / "real", temp / "link");
  EXPECT_EQ(host_real_path(temp / "link/BBS/../BBS/"), host_real_path(temp / "real/BBS"));
  ASSERT_TRUE(host_real_path(temp / "real").has_value());
  EXPECT_EQ(host_real_path(temp / "link"), host_real_path(temp / "real"));
  EXPECT_EQ(host_real_path(temp / "none"), std::nullopt);
}

}  // namespace
}  // namespace zephlist
