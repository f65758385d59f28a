/*
 * Checks the exact bytes terminal mode sends, from single glyphs up to a whole console run. The
 * renderer tests write to a screen model whose observer is the renderer, so each change becomes
 * escape sequences in a buffer that is flushed into a string and compared. Because the renderer
 * leaves out cursor moves it knows to be needless, the expected strings depend on what was drawn
 * before. Many tests therefore drain the setup output first and compare only what follows. The
 * last test runs a console on a fake terminal to check the start, the finish and the restoring of
 * modes.
 */
#include "console/terminal.h"

#include <gtest/gtest.h>

#include "support/test_console.h"

namespace zephlist {
namespace {

// A model drawn into a string, as it would go to the terminal.
struct Drawn {
  explicit Drawn(bool utf8) : output(std::make_unique<testing::StringSink>(bytes)), renderer(output, utf8) {
    screen.set_observer(&renderer);
  }
  // Flushes first, since the buffer holds bytes back until it fills; emptying the string makes the
  // next call return only newer output.
  std::string take() {
    output.flush();
    return std::exchange(bytes, {});
  }
  // Declared in the order they depend on each other: the sink writes into bytes, the renderer
  // keeps a reference to output, and the screen is given the renderer.
  std::string bytes;
  OutputBuffer output;
  TerminalRenderer renderer;
  Screen screen;
};

int count(std::string_view haystack, std::string_view needle) {
  int found = 0;
  for (auto at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1)) ++found;
  return found;
}

TEST(TerminalGlyph, EveryByteShowsAsAGlyphNeverAsAControl) {
  for (int byte = 0; byte < 256; ++byte) {
    for (bool utf8 : {true, false}) {
      const std::string glyph = terminal_glyph(static_cast<unsigned char>(byte), utf8);
      ASSERT_FALSE(glyph.empty());
      // One byte: printable ASCII; more: a UTF-8 sequence, whose bytes are
      // all 0x80 and above, so none can be taken for a control.
      for (unsigned char c : glyph) {
        if (glyph.size() == 1) {
          ASSERT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << byte << " utf8 " << utf8;
        } else {
          // A longer glyph is accepted only with utf8 set, so without it every byte must come out
          // as a single character.
          ASSERT_TRUE(utf8 && c >= 0x80) << "byte " << byte;
        }
      }
    }
  }
}

TEST(TerminalGlyph, CodePage437UnderUtf8AndQuestionMarksOtherwise) {
  struct Case {
    unsigned char byte;
    const char* utf8;
    const char* other;
  };
  for (const Case& c :
       {Case{0x00, " ", " "}, Case{'A', "A", "A"}, Case{0x01, "\u263A", "?"}, Case{0x1B, "\u2190", "?"},
        Case{0x07, "\u2022", "?"}, Case{0x7F, "\u2302", "?"}, Case{0x80, "\u00C7", "?"}, Case{0xB0, "\u2591", "?"},
        Case{0xC9, "\u2554", "?"}, Case{0xDB, "\u2588", "?"}, Case{0xE1, "\u00DF", "?"}, Case{0xFF, "\u00A0", "?"}}) {
    EXPECT_EQ(terminal_glyph(c.byte, true), c.utf8) << int{c.byte};
    EXPECT_EQ(terminal_glyph(c.byte, false), c.other) << int{c.byte};
  }
}

TEST(TerminalRenderer, EscapeSequencesInDataAreShownNotObeyed) {
  for (bool utf8 : {true, false}) {
    Drawn drawn(utf8);
    // The literal is split after \x9b because a hex escape would otherwise take in the 5 and the A
    // as further digits.
    drawn.screen.write_line(
        "\x1b]0;title\x07\x1b[2J\x1b[31mred\x9b"
        "5A");
    const std::string esc = utf8 ? "\u2190" : "?";
    const std::string bell = utf8 ? "\u2022" : "?";
    const std::string csi = utf8 ? "\u00A2" : "?";
    EXPECT_EQ(drawn.take(),
              "\x1b[1;1H" + esc + "]0;title" + bell + esc + "[2J" + esc + "[31mred" + csi + "5A\x1b[K\r\n");
  }
}

TEST(TerminalRenderer, WindowScrollsByALineFeedAtItsBottomRow) {
  Drawn drawn(true);
  drawn.screen.set_window(9, 24);
  drawn.screen.clear_window();
  std::string expected = "\x1b[9;24r";
  // The window ends at row 24, but clearing it also blanks row 25, the screen's last, hence 17
  // erased rows.
  for (int row = 9; row <= 25; ++row) expected += "\x1b[" + std::to_string(row) + ";1H\x1b[2K";
  EXPECT_EQ(drawn.take(), expected);
  // Fifteen lines fill rows 9 to 23 and leave the cursor at the start of row 24. L16 and L17 then
  // each end on the bottom row, where the line feed comes from the scroll, and need no cursor
  // positioning.
  for (int n = 1; n <= 15; ++n) drawn.screen.write_line("L" + std::to_string(n));
  drawn.take();
  drawn.screen.write_line("L16");
  drawn.screen.write_line("L17");
  EXPECT_EQ(drawn.take(), "L16\x1b[K\r\nL17\x1b[K\r\n");
}

TEST(TerminalRenderer, FirstClearBlanksTheTop25Rows) {
  Drawn drawn(true);
  drawn.screen.write_line("x");
  drawn.take();
  drawn.screen.clear_window();
  const std::string bytes = drawn.take();
  EXPECT_EQ(count(bytes, "\x1b[2K"), 25);
  EXPECT_NE(bytes.find("\x1b[25;1H\x1b[2K"), std::string::npos);
}

TEST(TerminalRenderer, CursorShownAfterAFullRowWaitsToWrap) {
  Drawn drawn(true);
  // Eighty cells put the model's cursor at column 81, so showing it moves to column 80 and draws
  // that cell's glyph again.
  drawn.screen.write_text(std::string(79, 'a') + "\xdb");
  drawn.take();
  drawn.renderer.show_cursor(drawn.screen);
  EXPECT_EQ(drawn.take(), "\x1b[1;80H\u2588");
}

TEST(TerminalRenderer, EndResetsTheRegionAndLeavesTheCursorBelowTheLastRowWritten) {
  struct Case {
    const char* last_text;
    const char* expected;
  };
  // Lines a and b take rows 9 and 10. With nothing after them the cursor is at column 1 of row 11
  // and stays there; open text on row 11 pushes it to row 12.
  for (const Case& c : {Case{"", "\x1b[r\x1b[11;1H"}, Case{"open", "\x1b[r\x1b[12;1H"}}) {
    Drawn drawn(true);
    drawn.screen.set_window(9, 24);
    drawn.screen.write_line("a");
    drawn.screen.write_line("b");
    drawn.screen.write_text(c.last_text);
    drawn.take();
    drawn.renderer.end(drawn.screen);
    EXPECT_EQ(drawn.take(), c.expected);
  }
}

// A terminal whose cursor stands where the test says, counting how often its
// modes were put back and what it had been sent by then.
struct FakeTerminal final : TerminalHost {
  FakeTerminal(std::optional<CursorPosition> where, std::string& sent, std::string& sent_at_restore, int& restored)
      : where_(where), sent_(sent), sent_at_restore_(sent_at_restore), restored_(restored) {}
  std::optional<CursorPosition> cursor() override { return where_; }
  int height() override { return 30; }
  void restore() noexcept override {
    ++restored_;
    // Copies the output received so far, so that anything sent after the restore would show up as
    // a difference.
    sent_at_restore_ = sent_;
  }
  std::optional<CursorPosition> where_;
  std::string& sent_;
  std::string& sent_at_restore_;
  int& restored_;
};

TEST(TerminalDevice, StartsAtTheCursorScrollingTheTerminalWhenItStandsBelowTheWindow) {
  std::string sent;
  std::string at_restore;
  int restored = 0;
  {
    // The inner scope destroys the console before the checks, so a second restore from the
    // device's destructor would be counted too. The strings and the counter live outside it
    // because the fake terminal holds references to them.
    Console console(
        make_terminal_device(std::make_unique<testing::StringSink>(sent),
                             std::make_unique<FakeTerminal>(CursorPosition{28, 1}, sent, at_restore, restored),
                             std::make_unique<testing::LinesKeyboard>(""), true));
    console.write_line("Opening ZEPHLIST");
    console.finish();
    console.finish();
  }
  // Four rows up, into the scrollback, so the run starts on row 24.
  EXPECT_EQ(sent.substr(0, 21), "\x1b[r\x1b[30;1H\n\n\n\n\x1b[1;24r");
  EXPECT_NE(sent.find("\x1b[24;1HOpening ZEPHLIST"), std::string::npos);
  EXPECT_EQ(restored, 1) << "the modes are put back once";
  EXPECT_EQ(at_restore, sent) << "after the last output";
  EXPECT_TRUE(sent.ends_with("\x1b[r\x1b[24;1H")) << "the region reset, the cursor below the scrolled line";
}

}  // namespace
}  // namespace zephlist
