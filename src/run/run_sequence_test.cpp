/*
 * Drives run_to_end through a RunFixture and checks what a run leaves behind: exit status, screen
 * rows, transcript, log and open files. Configuration files and starter.on_run, which decides what
 * the started commands do, are set before the run; row and the fixture then read the results. The
 * tests follow the ways a run can end: usage screen, cancel, normal end, archive not up to date,
 * and failure.
 */
#include "run/run_sequence.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "console/transcript.h"
#include "support/bundled_tools.h"
#include "support/internals.h"
#include "support/run_fixture.h"
#include "support/test_console.h"

namespace zephlist {
namespace {

using testing::area_record;
using testing::file_record;
using testing::RunFixture;

// Screen rows count from 1 and come without trailing blanks. For a blank row find_last_not_of
// gives npos, and npos + 1 wraps to 0, so the result is an empty string.
std::string row(RunFixture& fixture, int number) {
  std::string text = testing::screen_of(fixture.platform().console).row_text(number);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(RunSequence, MailCheckCancelShowsMessageOnRowFiveAndClosingOnRowSix) {
  // Zero, the first value below it and the lowest 16-bit value: a check for zero alone would let
  // the negative ones through.
  for (std::int16_t mail : {0, -1, -32768}) {
    RunFixture fixture;
    fixture.write_standard_config("Harbour Light BBS", mail);
    EXPECT_EQ(run_to_end(fixture.platform(), " c:\\files 555-0199"), cancelled_status);
    EXPECT_EQ(row(fixture, 1), "ZEPHLIST  3.00  01-03-94");
    EXPECT_EQ(row(fixture, 2), "Quillcourt FREQ Directory Maintenance");
    EXPECT_EQ(row(fixture, 3), "From: 1:342/17 Tarnweldon");
    EXPECT_EQ(row(fixture, 5), "ZEPHLIST.EXE Cancelled = Quillcourt not configured in NARVSET");
    EXPECT_EQ(row(fixture, 6), "Closing ZEPHLIST at 03-15-1994 21:07:33");
    // The log starts with the cancel, since the mail check comes before the opening lines are
    // logged.
    EXPECT_EQ(fixture.read("BBS/LOGS/bbs.log"),
              "CH 0 ZEPHLIST.EXE Cancelled = Quillcourt not configured in NARVSET\r\n"
              "CH 0 Closing ZEPHLIST at 03-15-1994 21:07:33\r\n");
    EXPECT_FALSE(fixture.exists("FILES/QCFILE.DIR"));
  }
}

// The log's place depends on how far the configuration got: without syspaths.cfg the log directory
// is unknown and the message lands in BBS/bbs.log, while the other cases log in BBS/LOGS.
TEST(RunSequence, EveryCancelEndsWithTheCancelStatusAndAllFilesClosed) {
  const struct {
    const char* name;
    std::function<void(RunFixture&)> prepare;
    const char* log_file;
    std::string log_ends_with;
  } cases[] = {
      {"no syspaths.cfg", [](RunFixture&) {}, "BBS/bbs.log",
       "CH 0 File SYSPATHS.CFG not found - ZEPHLIST.EXE cancelled\r\n"},
      {"no main.cfg",
       [](RunFixture& f) {
         f.write_standard_config();
         f.write("BBS/main.cfg", "");
       },
       "BBS/LOGS/bbs.log", "CH 0 File MAIN.CFG not found - ZEPHLIST.EXE cancelled\r\n"},
      {"empty database.cfg", [](RunFixture& f) { f.write_standard_config(); }, "BBS/LOGS/bbs.log",
       "CH 0 File DATABASE.CFG not found or empty - ZEPHLIST.EXE cancelled\r\n"},
      {"mail not configured", [](RunFixture& f) { f.write_standard_config("Harbour Light BBS", 0); },
       "BBS/LOGS/bbs.log", "CH 0 Closing ZEPHLIST at 03-15-1994 21:07:33\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture fixture;
    c.prepare(fixture);
    EXPECT_EQ(run_to_end(fixture.platform(), " c:\\files 555-0199"), cancelled_status);
    // Compares the end alone, because a run cancelled for database.cfg has already logged its
    // opening lines.
    EXPECT_TRUE(fixture.read(c.log_file).ends_with(c.log_ends_with)) << fixture.read(c.log_file);
    EXPECT_TRUE(fixture.starter.started.empty());
    EXPECT_EQ(testing::open_count(fixture.files()), 0u);
  }
}

TEST(RunSequence, NormalRunHeaderWindowAndLog) {
  RunFixture fixture;
  fixture.starter.on_run = testing::BundledTools(fixture);
  fixture.write_standard_config();
  fixture.write("BBS/database.cfg", area_record("UTILS", "DOS Utilities", 1));
  fixture.write("BBS/DATA/UTILS.DAT", file_record("EDIT45.ZIP", 9413, "Small text editor"));
  EXPECT_EQ(run_to_end(fixture.platform(), " c:\\files 555-0199"), 0);

  EXPECT_EQ(row(fixture, 5), "C:\\FILES\\QCFILE.DIR created for Harbour Light BBS 555-0199");
  EXPECT_EQ(row(fixture, 7), "Opening ZEPHLIST at 03-15-1994 21:07:33");
  EXPECT_EQ(row(fixture, 25), "");
  EXPECT_EQ(testing::screen_of(fixture.platform().console).first_row(), 9);
  EXPECT_EQ(row(fixture, 9), "");
  EXPECT_EQ(row(fixture, 10), "  UTILS    DOS Utilities");
  EXPECT_EQ(fixture.read("BBS/LOGS/bbs.log"),
            "CH 0 *03-15-1994 21:07:33\r\n"
            "CH 0 Opening ZEPHLIST at 03-15-1994 21:07:33\r\n"
            "CH 0 Closing ZEPHLIST at 03-15-1994 21:07:33\r\n");
  EXPECT_EQ(fixture.starter.started.size(), 3u);
  EXPECT_EQ(testing::open_count(fixture.files()), 0u);
  const std::string& transcript = fixture.transcript();
  EXPECT_EQ(transcript.substr(transcript.size() - 41), "\nClosing ZEPHLIST at 03-15-1994 21:07:33\n");
}

TEST(RunSequence, LongCreatedForLineWrapsAndPushesTheOpeningLineDown) {
  struct Case {
    std::string tail;
    std::string system_name;
    int opening_row;  // 0: on row 9, blanked by the window's clear
  };
  const std::string long_dir = " c:\\" + std::string(60, 'd');  // target_dir of 64 characters
  // On 80 columns a piece that does not fit starts the next row. In the second case 9 + 23 + 40 +
  // 1 = 73 characters leave no room for the phone's 8, so one wrap moves the opening from row 7 to
  // 8. In the third, 64 + 23 passes 80, then 23 + 40 + 1 + 18 = 82 does so again, and two wraps
  // move it to row 9.
  const Case cases[] = {
      {" c:\\files 555-0199", "Short", 7},
      {" c:\\files 555-0199", std::string(40, 'N'), 8},
      {long_dir + " 1-800-555-1212 ext", std::string(40, 'N'), 0},
  };
  for (const Case& c : cases) {
    RunFixture fixture;
    // No area is configured, so the run cancels, but after the opening line is written, which is
    // all this test needs.
    fixture.write_standard_config(c.system_name);
    (void)run_to_end(fixture.platform(), c.tail);
    const std::string opening = "Opening ZEPHLIST at 03-15-1994 21:07:33";
    EXPECT_NE(fixture.transcript().find(opening + "\n"), std::string::npos);
    // Tests presence and absence at once: the line must be on opening_row and on no other of rows
    // 1 to 8, and with 0 on none of them.
    for (int r = 1; r <= 8; ++r) EXPECT_EQ(row(fixture, r) == opening, r == c.opening_row) << c.tail << " row " << r;
  }
}

TEST(RunSequence, FatalFailureReportsAndEndsWithStatusOne) {
  RunFixture fixture;
  fixture.write_standard_config();
  fixture.write("BBS/database.cfg", area_record("UTILS", "DOS Utilities", 1));
  // Replaces the standard paths with a directory that does not exist. The failure comes after the
  // opening lines, and the exception bypasses close_run, so the log below has no closing line.
  fixture.write("BBS/syspaths.cfg", testing::paths_record("C:\\BBS\\LOGS", "", "", "C:\\NOWHERE"));
  EXPECT_EQ(run_to_end(fixture.platform(), " c:\\files 555-0199"), 1);
  const std::string& transcript = fixture.transcript();
  EXPECT_EQ(transcript.substr(transcript.size() - 57), "\n\nPath not found in module ZEPHLIST at address 0021:0001\n");
  EXPECT_EQ(fixture.read("BBS/LOGS/bbs.log"),
            "CH 0 *03-15-1994 21:07:33\r\nCH 0 Opening ZEPHLIST at 03-15-1994 21:07:33\r\n");
  EXPECT_EQ(testing::open_count(fixture.files()), 0u);
}

TEST(RunSequence, AnArchiveNotBroughtUpToDateEndsANormalRunWithStatusThree) {
  // The commands do nothing: the run shows and logs what a normal one does.
  std::string transcript;
  std::string log;
  // The archived run must come first: it stores the transcript and log that the second is compared
  // with. They match because the line about the archive goes to standard error, not to the console
  // or the log.
  for (bool archived : {true, false}) {
    RunFixture fixture;
    if (archived) fixture.starter.on_run = testing::BundledTools(fixture);
    fixture.write_standard_config();
    fixture.write("BBS/database.cfg", area_record("UTILS", "DOS Utilities", 1));
    EXPECT_EQ(run_to_end(fixture.platform(), " c:\\files 555-0199"), archived ? 0 : 3);
    if (archived) {
      transcript = fixture.transcript();
      log = fixture.read("BBS/LOGS/bbs.log");
    } else {
      EXPECT_EQ(fixture.transcript(), transcript);
      EXPECT_EQ(fixture.read("BBS/LOGS/bbs.log"), log);
    }
  }
}

TEST(RunSequence, AnOutputThatFailsOnlyAtTheEndIsAFailure) {
  // The reader goes away after the first write; a short run writes the
  // rest only when it ends.
  class GoneAfterTheFirstWrite : public OutputSink {
   public:
    HostResult<std::size_t> write_some(std::string_view bytes) override {
      if (writes_++ == 0) return bytes.size();
      return HostError::closed_output;
    }

   private:
    int writes_ = 0;
  };
  RunFixture fixture;
  // A mail setting of 0 makes this a short cancelled run. The expected 1 instead of 4 shows that a
  // failure while ending outranks the cancel.
  fixture.write_standard_config("Harbour Light BBS", 0);
  Console console(make_transcript_device(std::make_unique<OutputBuffer>(std::make_unique<GoneAfterTheFirstWrite>()),
                                         std::make_unique<testing::LinesKeyboard>(""), {true, true}));
  CommandInterpreter commands(fixture.starter, console, "/zcommand");
  Platform platform{fixture.files(), console, fixture.clock, commands};
  EXPECT_EQ(run_to_end(platform, " c:\\files 555-0199"), 1);
  EXPECT_TRUE(console.output_lost());
  EXPECT_EQ(testing::open_count(fixture.files()), 0u);
}

TEST(RunSequence, AnyExceptionEndsTheRunWithAReport) {
  const struct {
    const char* name;
    std::function<void()> raise;
    std::string report;
  } cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, "Out of memory in module ZEPHLIST at address 0003:0009"},
      {"anything else", [] { throw std::runtime_error("fault"); },
       "Unprintable error in module ZEPHLIST at address 0004:000A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture fixture;
    fixture.write_standard_config();
    fixture.write("BBS/database.cfg", area_record("UTILS", "DOS Utilities", 1));
    // Throws from inside a started command, so the exception passes up through run_sequence before
    // run_to_end turns it into a report.
    fixture.starter.on_run = [&](const auto&) { c.raise(); };
    EXPECT_EQ(run_to_end(fixture.platform(), " c:\\files 555-0199"), 1);
    EXPECT_TRUE(fixture.transcript().ends_with("\n" + c.report + "\n")) << fixture.transcript();
    EXPECT_EQ(testing::open_count(fixture.files()), 0u);
    EXPECT_EQ(fixture.disk().open_handles(), 0u);
  }
}

TEST(RunSequence, UsagePathTouchesNothing) {
  RunFixture fixture("\n");
  fixture.write_standard_config();
  // The snapshot is taken after the configuration is written, so equality shows that the run added
  // no log line and no listing.
  const auto before = fixture.snapshot();
  EXPECT_EQ(run_to_end(fixture.platform(), " c:\\files"), 0);
  EXPECT_EQ(fixture.snapshot(), before);
  EXPECT_EQ(fixture.transcript().substr(0, 57), "Command line error in directory name and/or phone number\n");
}

}  // namespace
}  // namespace zephlist
