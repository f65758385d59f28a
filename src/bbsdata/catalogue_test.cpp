/*
 * Checks which file records are listable, how the area and file records decode, and how a
 * catalogue opens data files. The file tests lay out a drive in a fixture and follow the order of
 * a run: open_catalogue counts the areas, read_area supplies a trimmed name, open_area_data opens
 * that area's file, and close_area_data comes before the next one is opened. Failures are compared
 * as complete message texts, so both the kind and the place of a failure are fixed here.
 */
#include "bbsdata/catalogue.h"

#include <gtest/gtest.h>

#include "support/failure_of.h"
#include "support/internals.h"
#include "support/run_fixture.h"

namespace zephlist {
namespace {

using testing::area_record;
using testing::file_record;
using testing::RunFixture;

TEST(Catalogue, EligibilityRule) {
  struct Case {
    std::int16_t removal_mark;
    std::int16_t status_flags;
    std::int32_t file_size;
    bool listable;
  };
  // Flags 2 and 254 leave bit 0 clear and pass; 1, 3 and -1 set it and fail. Mark 256 has a zero
  // low byte, so it fails only if both bytes of the mark are tested.
  const Case cases[] = {
      {0, 0, 1, true},     {0, 2, 100, true},    {0, 254, INT32_MAX, true}, {1, 0, 100, false},
      {-1, 0, 100, false}, {256, 0, 100, false}, {0, 1, 100, false},        {0, 3, 100, false},
      {0, -1, 100, false}, {0, 0, 0, false},     {0, 0, -1, false},         {0, 0, INT32_MIN, false},
      {1, 1, 0, false},
  };
  for (const Case& c : cases) {
    FileRecord record;
    record.removal_mark = c.removal_mark;
    record.status_flags = c.status_flags;
    record.file_size = c.file_size;
    EXPECT_EQ(is_listable(record), c.listable) << c.removal_mark << " " << c.status_flags << " " << c.file_size;
  }
}

TEST(Catalogue, DecodesAreaAndFileRecords) {
  const std::string area_bytes = area_record("MY FILES", "Files of mine", -1);
  const AreaRecord area = decode_area({reinterpret_cast<const unsigned char*>(area_bytes.data()), area_bytes.size()});
  EXPECT_EQ(area.stored_name, "MY FILES");
  EXPECT_EQ(area.trimmed_name, "MY FILES");
  EXPECT_EQ(area.trimmed_description, "Files of mine");
  EXPECT_EQ(area.area_flag, -1);

  // The decoded texts are views into these bytes, so the string must outlive the FileRecord. The
  // ten-character name comes back with two blanks, filling its 12-byte field.
  const std::string file_bytes = file_record("EDIT45.ZIP", 9413, "Small text editor", 0, 2);
  const FileRecord file = decode_file({reinterpret_cast<const unsigned char*>(file_bytes.data()), file_bytes.size()});
  EXPECT_EQ(file.file_name, "EDIT45.ZIP  ");
  EXPECT_EQ(file.file_size, 9413);
  EXPECT_EQ(file.status_flags, 2);
  EXPECT_EQ(file.file_description.size(), 64u);
}

TEST(Catalogue, OpensTheAreaDataFileByTrimmedName) {
  RunFixture fixture;
  fixture.make_dir("BBS/DATA");
  fixture.write("BBS/database.cfg", area_record("GAMES", "Arcade games", 1) + area_record("MY FILES", "", 1));
  // The seven bytes after the second record are less than a whole record, so the count stays 2.
  fixture.write("BBS/DATA/GAMES.DAT", file_record("A.ZIP", 1, "") + file_record("B.ZIP", 2, "") + "partial");
  Catalogue catalogue(fixture.files(), "C:\\BBS\\DATA");
  ASSERT_EQ(catalogue.open_catalogue(), 2);
  // Areas and file records are both counted from 1, so area 1 is GAMES and record 2 is B.ZIP.
  EXPECT_EQ(catalogue.open_area_data(catalogue.read_area(1).trimmed_name), 2);
  EXPECT_EQ(catalogue.read_file_record(2).file_name, "B.ZIP       ");
  catalogue.close_area_data();
  // A missing data file is created empty, blank inside the name kept.
  EXPECT_EQ(catalogue.open_area_data(catalogue.read_area(2).trimmed_name), 0);
  catalogue.close_area_data();
  EXPECT_EQ(fixture.read("BBS/DATA/MY FILES.DAT"), "");
  EXPECT_EQ(testing::open_count(fixture.files()), 1u);  // database.cfg stays open
}

TEST(Catalogue, EmptyAreaDataDirMeansTheDriveRoot) {
  RunFixture fixture;
  fixture.write("BBS/database.cfg", area_record("NEW", "", 1));
  // With nothing before the backslash the path becomes \NEW.DAT, which the fixture sees as NEW.DAT
  // at the top of its drive.
  Catalogue catalogue(fixture.files(), "");
  ASSERT_EQ(catalogue.open_catalogue(), 1);
  EXPECT_EQ(catalogue.open_area_data("NEW"), 0);
  EXPECT_TRUE(fixture.exists("NEW.DAT"));
}

TEST(Catalogue, BadAreaNamesAndMissingDirectoryFail) {
  struct Case {
    std::string data_dir;
    std::string name;
    FailureKind kind;
  };
  const Case cases[] = {
      {"C:\\BBS\\DATA", "", FailureKind::bad_file_name},
      {"C:\\BBS\\DATA", std::string("AB\0", 3), FailureKind::bad_file_name},
      {"C:\\BBS\\NOWHERE", "GAMES", FailureKind::path_not_found},
      {"C:\\BBS\\DATA", "..\\..\\X", FailureKind::bad_file_name},
      {"C:\\BBS\\DATA", "A/B", FailureKind::bad_file_name},
  };
  for (const Case& c : cases) {
    RunFixture fixture;
    fixture.make_dir("BBS/DATA");
    // A fresh fixture and catalogue keep the cases independent. database.cfg is not opened, as
    // opening area data needs just the directory and the name.
    Catalogue catalogue(fixture.files(), c.data_dir);
    EXPECT_EQ(testing::failure_of([&] { (void)catalogue.open_area_data(c.name); }),
              std::string(failure_message(c.kind)) + " at " + code_location_text({Site::area_data, Operation::open}))
        << c.name;
  }
}

}  // namespace
}  // namespace zephlist
