// What each host tells of the running program.
#include "host/process.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zephlist {
namespace {

TEST(RunningProgramPath, IsThisTestBinary) {
  EXPECT_EQ(std::filesystem::path(running_program_path()).stem(), "zephlist_tests");
}

}  // namespace
}  // namespace zephlist
