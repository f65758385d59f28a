/*
 * Runs the listing stage on a fixture's files and compares the bytes of QCFILE.DIR and the console
 * transcript with what is expected. Most tests write an area file and data files through
 * ListingRun, call run() and read the results back. The column test calls format_file_line
 * directly on decoded records. Files have to be written before run(), which opens the catalogue.
 */
#include "stages/listing.h"

#include <gtest/gtest.h>

#include "support/failure_of.h"
#include "support/internals.h"
#include "support/run_fixture.h"

namespace zephlist {
namespace {

using testing::area_record;
using testing::file_record;
using testing::RunFixture;

// Holds what one run of the stage needs. The constructor writes the standard configuration, so a
// test adds only its areas and files, and may change context before calling run().
struct ListingRun {
  RunFixture fixture;
  RunContext context = RunFixture::standard_context();
  Written written;
  ListingRun() { fixture.write_standard_config(); }
  Outcome run() {
    // Local to the call, so the catalogue is gone when run() returns and a test can then look for
    // handles left open.
    Catalogue catalogue(fixture.files(), context.area_data_dir);
    return run_listing_stage(fixture.platform(), catalogue, context, written);
  }
};

// Starts with three lines of one blank each, which come on top of the single one that ends the
// header. The credit carries its own date, 01-03-94, not the 03-15-1994 of the header.
constexpr std::string_view trailer =
    " \r\n \r\n \r\n              ZEPHLIST   3.00  01-03-94 from 1:342/17 Tarnweldon\r\n \r\n";

// Covers four kinds of area in one run: with listable files, unmarked, with files but none
// listable, and without a data file.
TEST(Listing, WritesTheListingAndConsoleLinesOfEachArea) {
  ListingRun run;
  run.fixture.write("BBS/database.cfg", area_record("UTILS", "DOS Utilities", 1) + area_record("ARCHIVE", "Old", 0) +
                                            area_record("GAMES", "Arcade games", 1) +
                                            area_record("NEW", "New uploads", 1));
  run.fixture.write("BBS/DATA/UTILS.DAT", file_record("GONE.ZIP", 5, "removed", 1) +
                                              file_record("TOOLS12.ZIP", 202574, "Assorted disk and directory tools") +
                                              file_record("EDIT45.ZIP", 9413, "Small text editor"));
  // Neither file is listable: A.ZIP has size 0 and B.ZIP has its last argument set. GAMES
  // therefore gets a console message but no block in the listing.
  run.fixture.write("BBS/DATA/GAMES.DAT", file_record("A.ZIP", 0, "") + file_record("B.ZIP", 9, "", 0, 1));
  ASSERT_TRUE(run.run().goes_on());

  EXPECT_EQ(run.fixture.read("FILES/QCFILE.DIR"),
            std::string("Harbour Light BBS 555-0199\r\n"
                        "Files available using NARV Quillcourt FREQ\r\n"
                        "Directory created 03-15-1994 at 21:07:33\r\n"
                        " \r\n"
                        " \r\n"
                        "**********************************\r\n"
                        "DOS Utilities\r\n"
                        "**********************************\r\n"
                        "  TOOLS12.ZIP    202574 Assorted disk and directory tools\r\n"
                        "  EDIT45.ZIP       9413 Small text editor\r\n") +
                std::string(trailer));
  // Console file lines lack the two leading blanks of the listing's. GAMES and NEW appear here
  // though the listing does not mention them, while the unmarked ARCHIVE appears in neither.
  EXPECT_EQ(run.fixture.transcript(),
            "\n"
            "  UTILS    DOS Utilities\n"
            "TOOLS12.ZIP    202574 Assorted disk and directory tools\n"
            "EDIT45.ZIP       9413 Small text editor\n"
            "\n"
            "  GAMES    Arcade games\n"
            "DB  GAMES contains all deleted or off-line files.\n"
            "\n"
            "  NEW      New uploads\n"
            "DB  NEW Empty\n");
  EXPECT_FALSE(run.fixture.exists("BBS/DATA/ARCHIVE.DAT"));
  // The test never wrote this file: reading a marked area creates its missing data file, whereas
  // the unmarked area above is left alone.
  EXPECT_TRUE(run.fixture.exists("BBS/DATA/NEW.DAT"));
  EXPECT_EQ(testing::open_count(run.fixture.files()), 0u);  // catalogue closed with its scope here
}

TEST(Listing, FileLineColumns) {
  struct Case {
    std::string name;
    std::int32_t size;
    std::string description;
    std::string line;
  };
  // The cut at 55 keeps the 54 letters and the blank after them. Trimming happens before the cut,
  // so that blank stays at the end of the CUT.ZIP line.
  const std::string long_text = std::string(54, 'd') + " and more";
  // The size has a sign position in front, so 99999999 just fills the 9-character field and
  // 100000000 widens it. MIN.ZIP is the longest line: 2 + 12 + 12 + 1 + 55 = 82, the whole buffer.
  // FILL shows that NUL bytes in a name are kept and that a description's leading blanks are not
  // trimmed.
  const Case cases[] = {
      {"A.ZIP", 1, "One", "  A.ZIP" + std::string(15, ' ') + "1 One"},
      {"NINES.ZIP", 99999999, "", "  NINES.ZIP    99999999 "},
      {"HUGE.ZIP", 100000000, "Big", "  HUGE.ZIP     100000000 Big"},
      {"MAX.ZIP", INT32_MAX, "x", "  MAX.ZIP      2147483647 x"},
      {"MIN.ZIP", INT32_MIN, std::string(64, 'm'), "  MIN.ZIP      -2147483648 " + std::string(55, 'm')},
      {"CUT.ZIP", 5, long_text, "  CUT.ZIP" + std::string(13, ' ') + "5 " + std::string(54, 'd') + " "},
      {std::string("FILL\0\0\0\0\0\0\0\0", 12), 7, "  lead",
       std::string("  FILL\0\0\0\0\0\0\0\0", 14) + "        7   lead"},
  };
  // Shared by the cases on purpose: the short CUT.ZIP line follows the longest one, so leftovers
  // of an earlier line would show. Each returned view must be used before the next call overwrites
  // it.
  FileLineBuffer buffer;
  for (const Case& c : cases) {
    const std::string bytes = file_record(c.name, c.size, c.description);
    EXPECT_EQ(
        format_file_line(decode_file({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}), buffer),
        c.line);
  }
}

TEST(Listing, NoAreasCancelsWithoutTouchingTheListing) {
  ListingRun run;
  run.fixture.write("FILES/QCFILE.DIR", "older listing");
  // The file exists and has bytes in it, but yields no area, which is treated like a missing one.
  run.fixture.write("BBS/database.cfg", std::string(130, 'x'));
  EXPECT_EQ(run.run().cancel_message, "File DATABASE.CFG not found or empty - ZEPHLIST.EXE cancelled");
  EXPECT_EQ(run.fixture.transcript(), "");
  // The cancel has to come before the listing is opened for output, or the older one would be
  // lost.
  EXPECT_EQ(run.fixture.read("FILES/QCFILE.DIR"), "older listing");
}

TEST(Listing, UnmarkedAreasGiveHeaderAndTrailerOnly) {
  ListingRun run;
  // Longer than the new listing, so any old bytes left behind it would show in the comparison.
  run.fixture.write("FILES/QCFILE.DIR", std::string(5000, 'o'));
  run.fixture.write("BBS/database.cfg", area_record("A", "x", 0) + area_record("B", "y", 0));
  ASSERT_TRUE(run.run().goes_on());
  EXPECT_EQ(run.fixture.transcript(), "");
  EXPECT_EQ(run.fixture.read("FILES/QCFILE.DIR"),
            "Harbour Light BBS 555-0199\r\nFiles available using NARV Quillcourt FREQ\r\n"
            "Directory created 03-15-1994 at 21:07:33\r\n \r\n" +
                std::string(trailer));
}

TEST(Listing, BlockOpensOnceBeforeTheFirstListableFileWithABlankDescription) {
  ListingRun run;
  // A mark of -1 counts as marked, like 1. The empty title still gets its own line between the two
  // rows of stars.
  run.fixture.write("BBS/database.cfg", area_record("MIXED", "", -1));
  // An unlistable file comes first and another sits between the listable ones, so the block must
  // wait for OK1 and must not open again at OK2.
  run.fixture.write("BBS/DATA/MIXED.DAT", file_record("R1", 1, "", 1) + file_record("OK1", 1, "") +
                                              file_record("R2", 1, "", 0, 1) + file_record("OK2", 2, ""));
  ASSERT_TRUE(run.run().goes_on());
  const std::string listing = run.fixture.read("FILES/QCFILE.DIR");
  EXPECT_NE(listing.find(" \r\n \r\n**********************************\r\n\r\n"
                         "**********************************\r\n"
                         "  OK1                 1 \r\n  OK2                 2 \r\n \r\n"),
            std::string::npos);
  // The area heading is 13 characters: a newline, two blanks, the name padded to nine columns and
  // a newline.
  EXPECT_EQ(run.fixture.transcript().substr(0, 13), "\n  MIXED    \n");
}

TEST(Listing, ListingThatCannotBeCreatedFails) {
  ListingRun run;
  run.context.listing_path = "C:\\NOWHERE\\QCFILE.DIR";
  // One area is needed, as a run without any is cancelled before it creates the listing. It is
  // unmarked, so creating the listing fails even when there is nothing to list.
  run.fixture.write("BBS/database.cfg", area_record("A", "x", 0));
  EXPECT_EQ(testing::failure_of([&] { (void)run.run(); }), "Path not found at 0030:0001");
}

}  // namespace
}  // namespace zephlist
