#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/transcript.h"
#include "dos/console.h"

namespace zephlist {

// How a data byte is shown on a terminal. 0x00 is a blank and printable ASCII
// itself; every other byte is its code page 437 glyph in UTF-8, or '?' when
// the terminal's character set is not UTF-8. No byte ever reaches the
// terminal as a control character.
std::string terminal_glyph(unsigned char byte, bool utf8);

// Draws the screen model in the terminal's top-left 80x25 cells with ECMA-48
// sequences: cursor position, erase in line, and the scrolling region
// (DECSTBM) set to the window, so the terminal scrolls the window itself.
class TerminalRenderer final : public Screen::Observer {
 public:
  TerminalRenderer(OutputBuffer& output, bool utf8) : output_(output), utf8_(utf8) {}

  void placed(int row, int column, std::string_view bytes) override;
  void line_ended(int row) override;
  void scrolled(int first_row, int last_row) override;
  void cleared(int first_row, int last_row) override;
  void window_set(int first_row, int last_row) override;

  // The terminal cursor at the model's cursor. Right after a row's last
  // column, the last cell is drawn again so that the terminal too waits to
  // wrap: a command's output then starts on the next row.
  void show_cursor(const Screen& screen);
  // Something else (a command, the keyboard's echo) moved the terminal's
  // cursor: the next output positions it afresh.
  void forget_cursor() { known_ = false; }
  // Moves the terminal's content up by lines rows (into its scrollback),
  // using its full height.
  void scroll_terminal(int height, int lines);
  // The scrolling region reset and the cursor on the row after the last one
  // written.
  void end(const Screen& screen);
  // The whole screen drawn afresh and the window's scrolling region set
  // again, after something else (a shell, while the run was stopped) wrote
  // on the terminal.
  void redraw(const Screen& screen);

 private:
  void move_to(int row, int column);
  void put_glyphs(std::string_view bytes);

  OutputBuffer& output_;
  bool utf8_;
  // Where the terminal's cursor stands, when known. Column 81: after the
  // row's last column, the terminal waiting to wrap.
  bool known_ = false;
  int row_ = 0;
  int column_ = 0;
  int last_row_ = 24;  // of the window
};

// What terminal mode needs of the host's terminal beyond its output.
class TerminalHost {
 public:
  virtual ~TerminalHost() = default;
  // Where the terminal's cursor stands, asked after the output so far has
  // reached it; nothing when the terminal cannot tell.
  virtual std::optional<CursorPosition> cursor() = 0;
  // The terminal's height in rows.
  virtual int height() = 0;
  // Puts back whatever the host changed for terminal mode, after the last
  // output. Called once.
  virtual void restore() noexcept {}
  // Whether the run was stopped (Ctrl-Z) and continued since the last call:
  // the terminal was left to the shell meanwhile and needs drawing afresh.
  virtual bool continued() { return false; }
};

// Terminal mode: the screen model drawn by the renderer into output, a
// terminal of at least 80x25.
std::unique_ptr<ConsoleDevice> make_terminal_device(std::unique_ptr<OutputSink> output,
                                                    std::unique_ptr<TerminalHost> host,
                                                    std::unique_ptr<Keyboard> keyboard, bool utf8);

}  // namespace zephlist
