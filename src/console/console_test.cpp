/*
 * Checks the console from the inside out: first the screen model, then the transcript it produces,
 * then keyboard input and the return from a command. The model tests replay lists of steps on a
 * bare Screen and compare all its rows and the cursor. The transcript tests run a whole Console
 * over a string sink and compare the bytes that come out, which calls for finish() before the
 * string is looked at. The last group swaps in a device that reports a chosen cursor position, to
 * see where output resumes.
 */
#include "dos/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "console/transcript.h"
#include "dos/failure.h"
#include "dos/utf8.h"
#include "support/failure_of.h"
#include "support/internals.h"
#include "support/test_console.h"

namespace zephlist {
namespace {

// One call on a Screen, kept as data so that a case can list its calls. The bytes matter to text,
// line and echo, the two rows to window; run() ignores whatever a kind does not use.
struct Step {
  enum Kind { text, line, echo, clear, window } kind;
  std::string bytes;
  int first_row = 0;
  int last_row = 0;
};

Step text(std::string bytes) { return {Step::text, std::move(bytes)}; }
Step line(std::string bytes) { return {Step::line, std::move(bytes)}; }
Step echo(std::string bytes) { return {Step::echo, std::move(bytes)}; }
Step clear() { return {Step::clear, {}}; }
Step window(int first_row, int last_row) { return {Step::window, {}, first_row, last_row}; }

void run(Screen& screen, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::text: screen.write_text(step.bytes); break;
      case Step::line: screen.write_line(step.bytes); break;
      case Step::echo: screen.echo_line(step.bytes); break;
      case Step::clear: screen.clear_window(); break;
      case Step::window: screen.set_window(step.first_row, step.last_row); break;
    }
  }
}

std::string repeat(char c, int count) { return std::string(static_cast<std::size_t>(count), c); }

std::vector<Step> numbered_lines(int from, int to) {
  std::vector<Step> steps;
  for (int n = from; n <= to; ++n) steps.push_back(line("L" + std::to_string(n)));
  return steps;
}

// Puts L1 to L8 in rows 1 to 8, then makes rows 9 to 24 the window and clears it. The steps in
// rest therefore start at row 9, column 1, with a header above them that must survive.
std::vector<Step> header_then(std::vector<Step> rest) {
  std::vector<Step> steps = numbered_lines(1, 8);
  steps.push_back(window(9, 24));
  steps.push_back(clear());
  steps.insert(steps.end(), rest.begin(), rest.end());
  return steps;
}

// The name becomes part of the test's name, so it must be unique in the suite and hold just
// letters, digits and underscores, as GoogleTest requires.
struct ModelCase {
  const char* name;
  std::vector<Step> steps;
  std::map<int, std::string> rows;  // every other row is blank
  int cursor_row;
  int cursor_column;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ModelCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ModelCase& c, std::ostream* out) { *out << c.name; }

class ScreenModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ScreenModel, RowsAndCursor) {
  const ModelCase& c = GetParam();
  Screen screen;
  run(screen, c.steps);
  // Rows missing from the map are compared with 80 blanks, so text that lands in an unexpected row
  // fails the case too.
  for (int row = 1; row <= Screen::rows; ++row) {
    std::string expected = c.rows.count(row) != 0 ? c.rows.at(row) : "";
    expected.resize(Screen::columns, ' ');
    EXPECT_EQ(screen.row_text(row), expected) << "row " << row;
  }
  EXPECT_EQ(screen.cursor_row(), c.cursor_row);
  EXPECT_EQ(screen.cursor_column(), c.cursor_column);
}

// Rows follow the numbers one for one: numbered_rows(9, 103, 117) puts L103 in row 9 and L117 in
// row 9 + 117 - 103 = 23.
std::map<int, std::string> numbered_rows(int first_row, int from, int to) {
  std::map<int, std::string> rows;
  for (int n = from; n <= to; ++n) rows[first_row + n - from] = "L" + std::to_string(n);
  return rows;
}

// insert() leaves existing keys alone, so where both maps name a row, the text from a wins.
std::map<int, std::string> merged(std::map<int, std::string> a, const std::map<int, std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// A piece moves whole to a fresh row if it does not fit: 70 + 11 columns do, while 70 + 10 stay
// and leave the cursor at column 81, the wrap still pending. Echoed input is split instead, 78
// characters after the prompt and 7 below. Scrolling comes with a line end in the window's bottom
// row: of L101 to L117 in the 16 rows from 9 to 24, the last two lines scroll, which leaves L103
// in row 9 and row 24 blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenModel,
    ::testing::Values(
        ModelCase{
            "pieces_share_a_row", {text("ab"), text("cd"), line("ef"), text("g")}, {{1, "abcdef"}, {2, "g"}}, 2, 2},
        ModelCase{"piece_that_does_not_fit_starts_a_fresh_row",
                  {text(repeat('a', 70)), text(repeat('b', 11))},
                  {{1, repeat('a', 70)}, {2, repeat('b', 11)}},
                  2,
                  12},
        ModelCase{"piece_that_just_fits_stays",
                  {text(repeat('a', 70)), text(repeat('b', 10))},
                  {{1, repeat('a', 70) + repeat('b', 10)}},
                  1,
                  81},
        ModelCase{"exactly_80_columns_and_its_line_end_take_one_row",
                  {line(repeat('x', 80)), line("next")},
                  {{1, repeat('x', 80)}, {2, "next"}},
                  3,
                  1},
        ModelCase{"full_row_then_any_piece_goes_to_the_next_row",
                  {text(repeat('x', 80)), text("y")},
                  {{1, repeat('x', 80)}, {2, "y"}},
                  2,
                  2},
        ModelCase{"long_text_at_column_1_wraps_at_80",
                  {line(repeat('a', 80) + repeat('b', 20))},
                  {{1, repeat('a', 80)}, {2, repeat('b', 20)}},
                  3,
                  1},
        ModelCase{"long_piece_mid_row_starts_fresh_then_wraps",
                  {text("ab"), line(repeat('c', 80) + repeat('d', 80) + "eee")},
                  {{1, "ab"}, {2, repeat('c', 80)}, {3, repeat('d', 80)}, {4, "eee"}},
                  5,
                  1},
        ModelCase{"empty_lines_move_down", {line(""), line(""), text("x")}, {{3, "x"}}, 3, 2},
        ModelCase{"echo_wraps_character_by_character",
                  {text("? "), echo(repeat('e', 85))},
                  {{1, "? " + repeat('e', 78)}, {2, repeat('e', 7)}},
                  3,
                  1},
        ModelCase{"full_window_1_to_24_scrolls_and_row_25_stays_blank", numbered_lines(1, 25), numbered_rows(1, 3, 25),
                  24, 1},
        ModelCase{"window_9_to_24_scrolls_under_the_header", header_then(numbered_lines(101, 117)),
                  merged(numbered_rows(1, 1, 8), numbered_rows(9, 103, 117)), 24, 1},
        ModelCase{"last_window_line_without_line_end_does_not_scroll", header_then([] {
                    // Fifteen lines fill rows 9 to 23 and leave the cursor in row 24. The text
                    // written there has no line end, so nothing scrolls and the cursor stops at
                    // column 5.
                    auto steps = numbered_lines(101, 115);
                    steps.push_back(text("tail"));
                    return steps;
                  }()),
                  merged(merged(numbered_rows(1, 1, 8), numbered_rows(9, 101, 115)), {{24, "tail"}}), 24, 5},
        ModelCase{"clearing_the_window_blanks_it_and_row_25_only", header_then({line("a"), line("b"), clear()}),
                  numbered_rows(1, 1, 8), 9, 1},
        ModelCase{"first_clear_blanks_the_whole_screen", {line("a"), text("b"), clear()}, {}, 1, 1},
        ModelCase{"setting_the_window_moves_the_cursor_and_keeps_rows",
                  {line("one"), line("two"), line("three"), window(2, 24), text("T")},
                  {{1, "one"}, {2, "Two"}, {3, "three"}},
                  2,
                  2},
        // The created-for line in two rows pushes the opening line to row 8,
        // which the window's clearing keeps.
        ModelCase{"header_line_of_two_rows_leaves_row_8_kept",
                  {line("r1"), line("r2"), line("r3"), line(""), text(repeat('T', 60)),
                   text("QCFILE.DIR created for "), text("BBS"), text(" "), line("555"), line(""), line("Opening"),
                   window(9, 24), clear()},
                  {{1, "r1"},
                   {2, "r2"},
                   {3, "r3"},
                   {5, repeat('T', 60)},
                   {6, "QCFILE.DIR created for BBS 555"},
                   {8, "Opening"}},
                  9,
                  1}),
    [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

TEST(ConsoleTranscript, ShowsEachLineAsItsBytesControlsInCaretsAndNothingForClearsOrUnwrittenRows) {
  std::string transcript;
  {
    auto console = testing::test_console(transcript);
    console->clear_window();
    console->write_text("ZEPHLIST ");
    console->write_line(" 3.00  ");
    console->write_line("");
    // The move to row 9 skips rows that were not written, and these must not turn into empty
    // lines. The one empty line in the transcript comes from the empty write_line above.
    console->set_window(9, 24);
    console->clear_window();
    console->write_line(repeat('w', 85));
    console->write_text(repeat('a', 75));
    // The literal is split because \x01 directly followed by bb would be read as one longer hex
    // escape. The piece is 8 bytes, and 75 + 8 exceeds 80 columns. Its width is counted in bytes,
    // not in the longer caret forms.
    console->write_text(
        "\x1b[2J\xff\x01"
        "bb");                             // does not fit: a fresh line
    console->write_line(repeat('x', 80));  // neither does this
    // The length is given because the text starts with a NUL, where a plain literal would end. The
    // final ^ is data and is shown as it is, just like the carets that mark controls.
    console->write_line(std::string("\0\x1f\x7f\x80 ^", 6));
    console->finish();
  }
  EXPECT_EQ(transcript, "ZEPHLIST  3.00  \n\n" + repeat('w', 80) + "\n" + repeat('w', 5) + "\n" + repeat('a', 75) +
                            "\n^[[2J\u00A0^A"
                            "bb\n" +
                            repeat('x', 80) + "\n^@^_^?\u00C7 ^\n");
}

// Runs one line through a console of its own with an empty keyboard. finish() has to come before
// the return, because the console is destroyed only after the return value has been made.
std::string transcript_of(std::string_view line, TranscriptBytes bytes) {
  std::string transcript;
  Console console(
      make_transcript_device(std::make_unique<OutputBuffer>(std::make_unique<testing::StringSink>(transcript)),
                             std::make_unique<testing::LinesKeyboard>(""), bytes));
  console.write_line(line);
  console.finish();
  return transcript;
}

TEST(ConsoleTranscript, ShowsBytesAsTerminalModeDoesControlsInCaretsIntoAFile) {
  const std::string line("A\x1b\0\x7f\x80\x9b\xdb\xff", 8);
  struct Case {
    TranscriptBytes bytes;
    const char* shown;
  } const cases[] = {
      {{true, true}, "A^[^@^?\u00C7\u00A2\u2588\u00A0\n"},
      {{true, false}, "A^[^@^?????\n"},
      {{false, true}, "A\u2190 \u2302\u00C7\u00A2\u2588\u00A0\n"},
      {{false, false}, "A? ?????\n"},
  };
  // Without carets a control byte takes its code page picture, such as an arrow for 0x1B, and NUL
  // a blank. Without UTF-8 whatever is not ASCII becomes one question mark, so 0x7F turns into one
  // in the last case but stays ^? in the second.
  for (const Case& c : cases) {
    EXPECT_EQ(transcript_of(line, c.bytes), c.shown) << c.bytes.controls_as_carets << c.bytes.utf8;
  }
}

// Whatever the data: printable ASCII and LF only, or valid UTF-8 with no
// control character but LF, C1 controls (U+0080..U+009F) included.
TEST(ConsoleTranscript, NoByteReachesTheReaderAsAControl) {
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  for (const TranscriptBytes bytes : {TranscriptBytes{true, true}, TranscriptBytes{true, false},
                                      TranscriptBytes{false, true}, TranscriptBytes{false, false}}) {
    // All 256 values go in as a single line, the LF byte among them. It must be shown as data, not
    // end a row: 256 = 3 * 80 + 16 gives four rows and so exactly four line ends.
    const std::string transcript = transcript_of(every_byte, bytes);
    std::string_view rest = transcript;
    ASSERT_EQ(std::count(rest.begin(), rest.end(), '\n'), 4);  // 256 bytes on four rows
    while (!rest.empty()) {
      const Utf8Sequence sequence = first_utf8_sequence(rest);
      // This must be an ASSERT: after a malformed sequence, its length and code point could not be
      // relied on to step through the rest.
      ASSERT_EQ(sequence.kind, Utf8Sequence::Kind::character)
          << bytes.controls_as_carets << bytes.utf8 << " at " << transcript.size() - rest.size();
      const char32_t c = sequence.code_point;
      EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F) || (bytes.utf8 && c >= 0xA0))
          << std::hex << static_cast<unsigned>(c);
      rest.remove_prefix(sequence.length);
    }
  }
}

TEST(ConsoleTranscript, LineLeftOpenEndsAtFinish) {
  std::string transcript;
  auto console = testing::test_console(transcript);
  console->write_line("done");
  console->write_text("? ");
  console->finish();
  // A second finish() must add nothing, neither another line end nor the text again.
  console->finish();
  EXPECT_EQ(transcript, "done\n? \n");
}

// Standard output that takes nothing.
class FailingSink : public OutputSink {
 public:
  HostResult<std::size_t> write_some(std::string_view) override { return HostError::device_io; }
};

TEST(ConsoleTranscript, TellsWhenOutputWasLost) {
  std::string transcript;
  auto working = testing::test_console(transcript);
  working->write_line("line");
  working->finish();
  EXPECT_FALSE(working->output_lost());

  // The sink reports its error as a value; the exception appears further up, in write_line. Once
  // output is lost, later writes and finish() must not throw again, so that a failure can still be
  // reported and the run wound up.
  Console failing(make_transcript_device(std::make_unique<OutputBuffer>(std::make_unique<FailingSink>()),
                                         std::make_unique<testing::LinesKeyboard>(""), {true, true}));
  EXPECT_FALSE(failing.output_lost());
  EXPECT_THROW(failing.write_line("line"), Failure);  // the first line goes out at once
  EXPECT_TRUE(failing.output_lost());
  failing.write_line("report");  // dropped
  failing.finish();
  EXPECT_TRUE(failing.output_lost());
}

TEST(ConsoleKeyboard, ReadsLinesAndEchoesThemAfterThePrompt) {
  std::string transcript;
  // The first line ends in CR LF and the second in a bare LF, and neither end is part of what
  // read_line returns. The comma does not split the line.
  auto console = testing::test_console(transcript, "hello, there\r\n\nrest");
  console->write_text("? ");
  EXPECT_EQ(console->read_line(), "hello, there");
  EXPECT_EQ(testing::screen_of(*console).cursor_row(), 2);
  EXPECT_EQ(testing::screen_of(*console).cursor_column(), 1);
  console->write_text("? ");
  EXPECT_EQ(console->read_line(), "");
  console->write_text("? ");
  // The four characters of "rest" have no line end, so reading them counts as running past the end
  // of the input. They are not echoed, and finish() closes the prompt left open.
  EXPECT_EQ(testing::failure_of([&] { (void)console->read_line(); }), "Input past end of file at 0001:0003");
  console->finish();
  EXPECT_EQ(transcript, "? hello, there\n? \n? \n");
}

// A device that reports where a command left the cursor.
class CommandCursorDevice final : public ConsoleDevice {
 public:
  explicit CommandCursorDevice(CursorPosition after)
      : ConsoleDevice(std::make_unique<testing::LinesKeyboard>("")), after_(after) {}
  void placed(int, int, std::string_view) override {}
  void line_ended(int) override {}
  // Scrolls are counted because the cursor alone cannot tell a scroll at the bottom row from no
  // movement at all.
  void scrolled(int, int) override { ++scrolls; }
  void cleared(int, int) override {}
  void window_set(int, int) override {}
  std::optional<CursorPosition> start(const Screen&) override { return std::nullopt; }
  void show_cursor(const Screen&) override {}
  void line_echoed() override {}
  // Hands the console the position chosen by the case, as if a command had written to the terminal
  // and left the cursor there.
  std::optional<CursorPosition> cursor_after_command() override { return after_; }
  void finish(const Screen&) noexcept override {}
  bool output_lost() const override { return false; }
  int scrolls = 0;

 private:
  CursorPosition after_;
};

struct AfterCommandCase {
  CursorPosition left;
  CursorPosition expected;
  int scrolls;
};

void PrintTo(const AfterCommandCase& c, std::ostream* out) {
  *out << "left_at_" << c.left.row << "_" << c.left.column;
}

class ConsoleAfterCommand : public ::testing::TestWithParam<AfterCommandCase> {};

TEST_P(ConsoleAfterCommand, GoesOnBelowWhatTheCommandLeft) {
  // The reference is taken before ownership moves into the console. It stays valid as long as the
  // console lives, which lets the test read the scroll count afterwards.
  auto owned = std::make_unique<CommandCursorDevice>(GetParam().left);
  CommandCursorDevice& device = *owned;
  Console console(std::move(owned));
  // Setting the window puts the cursor in row 9, so the expected rows below can come only from the
  // position that the device reports.
  console.set_window(9, 24);
  console.before_command();
  console.after_command();
  EXPECT_EQ(testing::screen_of(console).cursor_row(), GetParam().expected.row);
  EXPECT_EQ(testing::screen_of(console).cursor_column(), GetParam().expected.column);
  EXPECT_EQ(device.scrolls, GetParam().scrolls);
}

// Any column other than 1 means an open line, so output resumes one row down: (12, 8) gives (13,
// 1). From row 24 that would be row 25, outside the window, so it scrolls once and stays in row
// 24. Row 25 itself is brought back the same way, even at column 1.
INSTANTIATE_TEST_SUITE_P(Cases, ConsoleAfterCommand,
                         ::testing::Values(AfterCommandCase{{12, 1}, {12, 1}, 0},      // ended its line
                                           AfterCommandCase{{12, 8}, {13, 1}, 0},      // left a line open
                                           AfterCommandCase{{24, 30}, {24, 1}, 1},     // open at the bottom
                                           AfterCommandCase{{25, 1}, {24, 1}, 1},      // below the window
                                           AfterCommandCase{{12, 120}, {13, 1}, 0}));  // a wider terminal

}  // namespace
}  // namespace zephlist
