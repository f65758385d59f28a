/*
 * Pins down how a raw command tail becomes a directory, listing path and phone number, and which
 * lines typed at the usage prompt are taken. The first two tests run tables through the pure
 * functions. The last two drive the whole prompt loop with scripted input, comparing the
 * transcript or the failure text.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

#include "dos/console.h"
#include "dos/failure.h"
#include "support/failure_of.h"
#include "support/test_console.h"

namespace zephlist {
namespace {

TEST(CommandLine, TailTable) {
  struct Case {
    std::string tail;
    bool usage;
    std::string target_dir;
    std::string phone;
  };
  // The phone is cut to longest_phone: "1-800-555-1212" is 14 characters and " EXT" makes 18, so "
  // 99" is dropped. A backslash is appended even after an existing one, and a trailing blank alone
  // gives an empty phone, not the usage screen.
  const Case cases[] = {
      {" c:\\files 555-1212", false, "C:\\FILES\\", "555-1212"},
      {"   c:\\files 555-1212", false, "C:\\FILES\\", "555-1212"},
      {" c:\\files  555-1212", false, "C:\\FILES\\", " 555-1212"},
      {" c:\\files 555-1212 ext 4", false, "C:\\FILES\\", "555-1212 EXT 4"},
      {" c:\\files 1-800-555-1212 ext 99", false, "C:\\FILES\\", "1-800-555-1212 EXT"},
      {" c:\\files ", false, "C:\\FILES\\", ""},
      {" c:\\files\\ 555-1212", false, "C:\\FILES\\\\", "555-1212"},
      {" c:\\f\xe9les 555", false, "C:\\F\xe9LES\\", "555"},  // only a-z change
      {" c:\\files", true, "", ""},
      {"", true, "", ""},
      {"    ", true, "", ""},
      {" c:\\files\t555-1212", true, "", ""},
  };
  for (const Case& c : cases) {
    const auto values = parse_command_tail(c.tail);
    // Must be an ASSERT on the optional itself: the lines below dereference it.
    ASSERT_EQ(!values, c.usage) << c.tail;
    if (!values) continue;
    EXPECT_EQ(values->target_dir, c.target_dir) << c.tail;
    EXPECT_EQ(values->listing_path, c.target_dir + "QCFILE.DIR");
    EXPECT_EQ(values->phone, c.phone) << c.tail;
  }
}

TEST(CommandLine, UsageLineRule) {
  // A comma refuses a line unless it is inside quotes; after a closing quote only blanks and tabs
  // may follow.
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain words", true},
      {"a,b", false},
      {"  \t,", false},
      {"\"quoted, comma\"", true},
      {"\"quoted\"  \t", true},
      {"\"quoted\" more", false},
      {"  \"unclosed, text", true},
  };
  for (const auto& [line, accepted] : cases) EXPECT_EQ(usage_line_accepted(line), accepted) << line;
}

// Leaves out the "? " prompt, which is repeated after each refusal.
constexpr std::string_view usage_screen =
    "Command line error in directory name and/or phone number\n"
    "\n"
    "Format is:\n"
    "ZEPHLIST.EXE drive\\path phonenumber\n"
    "\n"
    " drive\\path is the path to a FREQable file sub-directory\n"
    " and phonenumber is the complete number for your BBS\n"
    "\n"
    "Press <ENTER> to abort\n";

TEST(CommandLine, UsageScreenPromptsUntilALineIsAccepted) {
  std::string transcript;
  auto console = testing::test_console(transcript, "a,b\n\"x\" y\nfine\n");
  show_usage(*console);
  console->finish();  // the transcript is buffered like standard output
  EXPECT_EQ(transcript, std::string(usage_screen) + "? a,b\nRedo from start\n? \"x\" y\nRedo from start\n? fine\n");
}

TEST(CommandLine, UsageInputEndingEarlyIsAFailure) {
  std::string transcript;
  // "a,b" is refused, so a second read meets "unended", which has no line end.
  auto console = testing::test_console(transcript, "a,b\nunended");
  EXPECT_EQ(testing::failure_of([&] { show_usage(*console); }), "Input past end of file at 0001:0003");
}

}  // namespace
}  // namespace zephlist
