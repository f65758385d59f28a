/*
 * Runs both loaders against files written to a fixture's drive and checks the context they fill or
 * the message they cancel with. Records come from helpers, and some are cut short or lengthened to
 * show how incomplete files are read.
 */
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
  // The third path starts with a blank, which has to survive because only trailing blanks are
  // trimmed.
  fixture.write("BBS/syspaths.cfg", paths_record("C:\\BBS\\LOGS\\", "", " C:\\MY TEXT", "C:\\BBS\\DATA"));
  RunContext context;
  ASSERT_TRUE(load_paths(fixture.files(), context).goes_on());
  // In plain characters the expected value ends in two backslashes: the stored one and the
  // appended one.
  EXPECT_EQ(context.log_dir, "C:\\BBS\\LOGS\\\\");
  EXPECT_EQ(context.text_dir, "\\");
  EXPECT_EQ(context.work_dir, " C:\\MY TEXT\\");
  EXPECT_EQ(context.area_data_dir, "C:\\BBS\\DATA");
  EXPECT_EQ(fixture.transcript(), "");
}

TEST(ConfigLoader, MissingFilesAreCreatedEmptyAndCancel) {
  RunFixture fixture;
  RunContext context;
  EXPECT_EQ(load_paths(fixture.files(), context).cancel_message,
            "File SYSPATHS.CFG not found - ZEPHLIST.EXE cancelled");
  EXPECT_EQ(load_system(fixture.files(), context).cancel_message, "File MAIN.CFG not found - ZEPHLIST.EXE cancelled");
  // Cancelling does not undo the open, so both files remain on the drive with no content.
  EXPECT_EQ(fixture.snapshot(), (std::map<std::string, std::string>{{"BBS/main.cfg", ""}, {"BBS/syspaths.cfg", ""}}));
  EXPECT_EQ(fixture.transcript(), "");
}

TEST(ConfigLoader, SystemRecordValuesAndShortFiles) {
  struct Case {
    std::string bytes;
    std::string system_name;
    std::int16_t mail_setting;
  };
  // The setting -32768 is stored as bytes 00 80 at offsets 348 and 349. Cutting the record to 348
  // bytes loses both, and the value reads 0.
  const std::string full = system_record("Harbour Light BBS", -32768);
  // The three-byte file shows that missing bytes read as NULs, which trimming leaves in place: the
  // name is ABC and 37 NULs, 40 in all.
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
    RunContext context;
    ASSERT_TRUE(load_system(fixture.files(), context).goes_on());
    EXPECT_EQ(context.system_name, c.system_name);
    EXPECT_EQ(context.mail_setting, c.mail_setting) << c.bytes.size();
  }
}

}  // namespace
}  // namespace zephlist
