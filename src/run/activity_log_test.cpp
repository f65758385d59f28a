/*
 * Runs ActivityLog against a fixture's drive and checks the bytes of bbs.log, that no file stays
 * open, and the report when the directory is missing.
 */
#include "run/activity_log.h"

#include <gtest/gtest.h>

#include "support/failure_of.h"
#include "support/internals.h"
#include "support/run_fixture.h"

namespace zephlist {
namespace {

using testing::RunFixture;

TEST(ActivityLog, AppendsPrefixedLines) {
  // Before and after: no file yet, a file with a line, and one ending in the DOS end-of-file mark
  // 0x1A, which the new text replaces.
  const std::pair<std::string, std::string> cases[] = {
      {"", "CH 0 \r\nCH 0 *03-15-1994 21:07:33\r\n"},
      {"old line\r\n", "old line\r\nCH 0 \r\nCH 0 *03-15-1994 21:07:33\r\n"},
      {"old line\r\n\x1a", "old line\r\nCH 0 \r\nCH 0 *03-15-1994 21:07:33\r\n"},
  };
  for (const auto& [before, after] : cases) {
    RunFixture fixture;
    if (!before.empty()) fixture.write("BBS/bbs.log", before);
    ActivityLog log(fixture.files());
    log.append_line("");
    log.append_line("*03-15-1994 21:07:33");
    EXPECT_EQ(fixture.read("BBS/bbs.log"), after);
    EXPECT_EQ(testing::open_count(fixture.files()), 0u);
  }
}

TEST(ActivityLog, LoneBackslashPrefixIsTheDriveRoot) {
  RunFixture fixture;
  ActivityLog log(fixture.files());
  // The path becomes "\bbs.log", so the file lands at the root rather than in BBS.
  log.set_directory("\\");
  log.append_line("x");
  EXPECT_EQ(fixture.read("bbs.log"), "CH 0 x\r\n");
}

TEST(ActivityLog, MissingDirectoryIsPathNotFound) {
  RunFixture fixture;
  ActivityLog log(fixture.files());
  log.set_directory("C:\\NOWHERE\\");
  // The append creates no directories; opening the log is what fails.
  EXPECT_EQ(testing::failure_of([&] { log.append_line("x"); }), "Path not found at 0012:0001");
}

}  // namespace
}  // namespace zephlist
