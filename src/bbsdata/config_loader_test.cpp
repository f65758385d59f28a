#include "bbsdata/config_loader.h"

#include <gtest/gtest.h>

#include "support/run_fixture.h"

namespace zephlist {
namespace {

using testing::paths_record;
using testing::RunFixture;
using testing::system_record;

TEST(ConfigLoader, PathsGetOneBackslashWhateverTheyEndWith) {
  RunFixture fixture;
  fixture.write("BBS/syspaths.cfg", paths_record("C:\\BBS\\LOGS\\", "", " C:\\MY TEXT", "C:\\BBS\\DATA"));
  ActivityLog log(fixture.files());
  RunContext context;
  ASSERT_EQ(load_paths(fixture.platform(), log, context), Outcome::go_on);
  EXPECT_EQ(context.log_dir, "C:\\BBS\\LOGS\\\\");
  EXPECT_EQ(context.text_dir, "\\");
  EXPECT_EQ(context.work_dir, " C:\\MY TEXT\\");
  EXPECT_EQ(context.area_data_dir, "C:\\BBS\\DATA");
  EXPECT_EQ(log.log_path(), "C:\\BBS\\LOGS\\\\bbs.log");
  EXPECT_EQ(fixture.transcript(), "");
}

TEST(ConfigLoader, MissingPathsFileCancelsIntoTheCurrentDirectorysLog) {
  RunFixture fixture;
  ActivityLog log(fixture.files());
  RunContext context;
  ASSERT_EQ(load_paths(fixture.platform(), log, context), Outcome::run_ended);
  EXPECT_EQ(fixture.transcript(), "File SYSPATHS.CFG not found - ZEPHLIST.EXE cancelled\n");
  EXPECT_EQ(fixture.read("BBS/bbs.log"), "CH 0 File SYSPATHS.CFG not found - ZEPHLIST.EXE cancelled\r\n");
  EXPECT_EQ(fixture.read("BBS/syspaths.cfg"), "");
  EXPECT_FALSE(fixture.exists("BBS/main.cfg"));
}

TEST(ConfigLoader, MissingSystemFileCancelsIntoTheConfiguredLog) {
  RunFixture fixture;
  fixture.make_dir("BBS/LOGS");
  fixture.write("BBS/syspaths.cfg", paths_record("C:\\BBS\\LOGS", "", "", ""));
  ActivityLog log(fixture.files());
  RunContext context;
  ASSERT_EQ(load_paths(fixture.platform(), log, context), Outcome::go_on);
  ASSERT_EQ(load_system(fixture.platform(), log, context), Outcome::run_ended);
  EXPECT_EQ(fixture.read("BBS/LOGS/bbs.log"), "CH 0 File MAIN.CFG not found - ZEPHLIST.EXE cancelled\r\n");
  EXPECT_FALSE(fixture.exists("BBS/bbs.log"));
  EXPECT_EQ(fixture.read("BBS/main.cfg"), "");
}

TEST(ConfigLoader, SystemRecordValuesAndShortFiles) {
  struct Case {
    std::string bytes;
    std::string system_name;
    std::int16_t mail_setting;
  };
  const std::string full = system_record("Harbour Light BBS", -32768);
  const Case cases[] = {
      {full, "Harbour Light BBS", -32768},
      {system_record(std::string(40, 'N'), 1), std::string(40, 'N'), 1},
      {system_record("", -1), "", -1},
      {full + "trailing bytes", "Harbour Light BBS", -32768},
      {system_record("X", 0x0101).substr(0, 349), "X", 1},  // the missing high byte reads 0
      {full.substr(0, 348), "Harbour Light BBS", 0},
      {"ABC", std::string("ABC") + std::string(37, '\0'), 0},
  };
  for (const Case& c : cases) {
    RunFixture fixture;
    fixture.write("BBS/main.cfg", c.bytes);
    ActivityLog log(fixture.files());
    RunContext context;
    ASSERT_EQ(load_system(fixture.platform(), log, context), Outcome::go_on);
    EXPECT_EQ(context.system_name, c.system_name);
    EXPECT_EQ(context.mail_setting, c.mail_setting) << c.bytes.size();
  }
}

}  // namespace
}  // namespace zephlist
