/*
 * Writes files of chosen sizes through the run fixture, opens them as record files and checks
 * counts, zero padding and the creation of an absent file. The fixture writes under BBS/, while
 * the record files are opened by bare name.
 */
#include "bbsdata/record_file.h"

#include <gtest/gtest.h>

#include "bbsdata/catalogue.h"
#include "bbsdata/config_loader.h"
#include "support/run_fixture.h"

namespace zephlist {
namespace {

using testing::RunFixture;

TEST(RecordFile, CountsWholeRecordsOnly) {
  RunFixture fixture;
  constexpr std::size_t record = area_record_length;
  // One byte short of three records counts as two: the division drops the partial tail.
  const std::pair<std::size_t, std::int32_t> cases[] = {
      {0, 0}, {record - 1, 0}, {record, 1}, {2 * record, 2}, {3 * record - 1, 2}};
  for (const auto& [length, count] : cases) {
    fixture.write("BBS/database.cfg", std::string(length, 'x'));
    RecordFile file(fixture.files(), "database.cfg", record, Site::catalogue);
    EXPECT_EQ(file.record_count(), count) << length;
  }
}

TEST(RecordFile, CountsPastTheSixteenBitLimit) {
  RunFixture fixture;
  // A signed 16-bit count would wrap 40000 to -25536. The file is also opened in another case than
  // it was written in.
  fixture.write("BBS/big.dat", std::string(40000 * 4, 'r'));
  RecordFile file(fixture.files(), "BIG.DAT", 4, Site::area_data);
  EXPECT_EQ(file.record_count(), 40000);
  EXPECT_EQ(file.read_record(40000)[3], 'r');
}

TEST(RecordFile, ShortAndMissingRecordsReadAsZeroBytes) {
  RunFixture fixture;
  fixture.write("BBS/short.dat", "abcdefg");
  RecordFile file(fixture.files(), "short.dat", 4, Site::area_data);
  // Seven bytes hold one whole record and three bytes of the second, so the fourth byte is
  // padding.
  const RecordBytes second = file.read_record(2);
  EXPECT_EQ(std::string(second.begin(), second.end()), std::string("efg\0", 4));
  // Record 5 starts at byte 16, past the end, so all of it is padding.
  const RecordBytes beyond = file.read_record(5);
  EXPECT_EQ(std::string(beyond.begin(), beyond.end()), std::string(4, '\0'));
}

TEST(RecordFile, AbsentFileIsCreatedEmptyAndStays) {
  RunFixture fixture;
  {
    RecordFile file(fixture.files(), "main.cfg", system_record_length, Site::system_file);
    EXPECT_EQ(file.length(), 0);
  }
  EXPECT_TRUE(fixture.exists("BBS/main.cfg"));
  EXPECT_EQ(fixture.read("BBS/main.cfg"), "");
}

}  // namespace
}  // namespace zephlist
