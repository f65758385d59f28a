/*
 * Runs report_failure against a test console and checks the transcript and the screen, once with
 * the cursor at a line's start and once in mid-line.
 */
#include "dos/fatal_report.h"

#include <gtest/gtest.h>
#include "support/internals.h"
#include "support/test_console.h"

namespace zephlist {
namespace {

TEST(FatalReport, AtALineStartItsLineBreakMakesAnEmptyLine) {
  std::string transcript;
  auto console = testing::test_console(transcript);
  console->write_line("Opening ZEPHLIST at 01-02-2024 10:00:00");
  report_failure(*console, Failure(FailureKind::path_not_found, {Site::listing, Operation::write}));
  console->finish();
  EXPECT_EQ(transcript,
            "Opening ZEPHLIST at 01-02-2024 10:00:00\n"
            "\n"
            "Path not found in module ZEPHLIST at address 0030:0004\n");
  // Rows count from 1: the opening line, the empty one, then the report, whose text is 54
  // characters long.
  EXPECT_EQ(testing::screen_of(*console).row_text(3).substr(0, 54),
            "Path not found in module ZEPHLIST at address 0030:0004");
  EXPECT_EQ(testing::screen_of(*console).cursor_row(), 4);
}

TEST(FatalReport, MidLineItsLineBreakEndsTheLine) {
  std::string transcript;
  auto console = testing::test_console(transcript);
  // Leaves the cursor behind the prompt, so the report's first line break ends this row and adds
  // no empty one.
  console->write_text("? ");
  try {
    (void)console->read_line();
  } catch (const Failure& failure) {
    // Reports the failure read_line threw; its location 0001:0003 is the keyboard and a read.
    report_failure(*console, failure);
  }
  console->finish();
  EXPECT_EQ(transcript, "? \nInput past end of file in module ZEPHLIST at address 0001:0003\n");
}

}  // namespace
}  // namespace zephlist
