#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace zephlist {

namespace testing {
struct Inspect;
}  // namespace testing

// The 80x25 text screen as the program sees it. This model is the truth; the
// terminal or the transcript only shows it. Rows and columns count from 1.
class Screen {
 public:
  static constexpr int columns = 80;
  static constexpr int rows = 25;

  Screen();

  // Text at the cursor. A piece that would not fit in the rest of the line
  // begins on a fresh line unless the cursor stands at a line's start; longer
  // text wraps at column 80. Past the window's last row the window scrolls.
  void write_text(std::string_view text);
  // The text, then a move to the start of the next line of the window.
  void write_line(std::string_view text);
  // Blanks the window's rows and row 25; cursor to the window's first row.
  void clear_window();
  // Later output scrolls within rows first..last; cursor to row first.
  void set_window(int first_row, int last_row);
  // The echo of a typed line: its bytes at the cursor, wrapping at column 80
  // character by character (no rule for pieces), then a line break.
  void echo_line(std::string_view typed);
  // Puts the cursor where a command left it (clamped to the screen).
  void move_cursor(int row, int column);

  // The 80 bytes of a row (0x00 where nothing was ever written is shown as a
  // blank, so rows read as blanks).
  std::string row_text(int row) const;
  int cursor_row() const { return cursor_row_; }
  // 81 right after a row's last column was written: the row is full and the
  // next text goes to the next row, but a line end adds no empty row.
  int cursor_column() const { return cursor_column_; }
  int first_row() const { return first_row_; }
  int last_row() const { return last_row_; }

  // Observer of the model's changes, for the renderers.
  class Observer {
   public:
    virtual ~Observer() = default;
    // Bytes placed at row, column (all within one row).
    virtual void placed(int row, int column, std::string_view bytes) = 0;
    // The cursor left a line: the program ended it, it wrapped at column 80,
    // or a piece that did not fit moved on to a fresh line.
    virtual void line_ended(int row) = 0;
    // The window scrolled up by one row.
    virtual void scrolled(int first_row, int last_row) = 0;
    // The window's rows and row 25 were blanked.
    virtual void cleared(int first_row, int last_row) = 0;
    virtual void window_set(int first_row, int last_row) = 0;
  };
  void set_observer(Observer* observer) { observer_ = observer; }

 private:
  void put(std::string_view text);
  void new_line();
  void blank_row(int row);
  char* row_cells(int row) { return cells_[row_slot_[row - 1]].data(); }
  const char* row_cells(int row) const { return cells_[row_slot_[row - 1]].data(); }

  // Rows are kept through an index so that scrolling moves 16 numbers rather
  // than 16 rows of text (a big run scrolls a million times).
  std::array<std::array<char, columns>, rows> cells_;
  std::array<int, rows> row_slot_;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  int first_row_ = 1;
  int last_row_ = 24;
  Observer* observer_ = nullptr;
};

class ConsoleDevice;

// The console operations the run uses, on the model and its renderer.
class Console {
 public:
  explicit Console(std::unique_ptr<ConsoleDevice> device);
  ~Console();

  void write_text(std::string_view text);
  void write_line(std::string_view text);
  void clear_window();
  void set_window(int first_row, int last_row);
  // One line from the keyboard, echoed; the cursor moves to the next row.
  // An end of input before ENTER is the failure "Input past end of file".
  // A terminal's own echo is not drawn again; otherwise the typed text is
  // written after the prompt (so a transcript shows "? " and the line).
  std::string read_line();

  // Around a command: output flushed and the cursor shown at the current
  // position before; afterwards the model learns where the command left the
  // cursor and, when that is below the window, a line break is written.
  void before_command();
  void after_command();

  // When standard input and output are both terminals: a line break, "Hit any
  // key to return to system", typeahead discarded, one key read without echo,
  // a line break. Otherwise nothing.
  void wait_for_key_if_interactive();

  // Writes out everything shown so far; a failed write is the console's
  // failure, thrown. The end of a run does this before finish(), so an
  // output that failed at the very end still reaches the exit status.
  void flush();
  // Flushes and restores the terminal (scroll region reset, cursor on the row
  // after the last one written). Safe to call more than once.
  void finish() noexcept;
  // Some output never reached standard output, which failed.
  bool output_lost() const;

 private:
  friend struct testing::Inspect;
  Screen screen_;
  std::unique_ptr<ConsoleDevice> device_;
};

}  // namespace zephlist
