#include "console/terminal.h"

#include <algorithm>
#include <string>
#include <utility>

#include "dos/code_page_437.h"
#include "dos/utf8.h"

namespace zephlist {

namespace {

bool printable_ascii(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E; }

std::string cursor_position(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

std::string terminal_glyph(unsigned char byte, bool utf8) {
  if (printable_ascii(byte)) return std::string(1, static_cast<char>(byte));
  if (byte == 0x00) return " ";
  if (!utf8) return "?";
  return utf8_of(screen_glyph(byte));
}

void TerminalRenderer::move_to(int row, int column) {
  if (known_ && row_ == row && column_ == column) return;
  output_.append(cursor_position(row, column));
  known_ = true;
  row_ = row;
  column_ = column;
}

void TerminalRenderer::put_glyphs(std::string_view bytes) {
  // Runs of printable ASCII go out as they are; the rest byte by byte.
  while (!bytes.empty()) {
    const auto run_end = std::find_if_not(bytes.begin(), bytes.end(),
                                          [](char byte) { return printable_ascii(static_cast<unsigned char>(byte)); });
    const auto run = static_cast<std::size_t>(run_end - bytes.begin());
    if (run > 0) {
      output_.append(bytes.substr(0, run));
      bytes.remove_prefix(run);
    } else {
      output_.append(terminal_glyph(static_cast<unsigned char>(bytes.front()), utf8_));
      bytes.remove_prefix(1);
    }
  }
}

void TerminalRenderer::placed(int row, int column, std::string_view bytes) {
  move_to(row, column);
  put_glyphs(bytes);
  column_ += static_cast<int>(bytes.size());
}

void TerminalRenderer::line_ended(int row) {
  const bool here = known_ && row_ == row;
  // Blank the rest of the row, whatever the terminal held there before.
  if (here && column_ <= Screen::columns) output_.append("\x1b[K");
  // Above the window's last row the model's cursor moves down a row; keep
  // the terminal's there too, so what shows up meanwhile (a ^C) lands on it.
  // At the last row the window scrolls instead.
  if (row < last_row_) {
    if (here) {
      output_.append("\r\n");
      row_ = row + 1;
      column_ = 1;
    } else {
      move_to(row + 1, 1);
    }
  }
}

void TerminalRenderer::scrolled(int, int last_row) {
  // A line feed at the region's bottom row: the terminal scrolls the window.
  if (!known_ || row_ != last_row) move_to(last_row, 1);
  output_.append("\r\n");
  row_ = last_row;
  column_ = 1;
}

void TerminalRenderer::cleared(int first_row, int last_row) {
  for (int row = first_row; row <= last_row; ++row) {
    move_to(row, 1);
    output_.append("\x1b[2K");
  }
  if (last_row < Screen::rows) {
    move_to(Screen::rows, 1);
    output_.append("\x1b[2K");
  }
}

void TerminalRenderer::window_set(int first_row, int last_row) {
  last_row_ = last_row;
  output_.append("\x1b[" + std::to_string(first_row) + ";" + std::to_string(last_row) + "r");
  known_ = false;  // setting the region homes the cursor on most terminals
}

void TerminalRenderer::show_cursor(const Screen& screen) {
  const int row = screen.cursor_row();
  const int column = screen.cursor_column();
  if (column <= Screen::columns) {
    move_to(row, column);
    return;
  }
  move_to(row, Screen::columns);
  put_glyphs(screen.row_text(row).substr(Screen::columns - 1));
  column_ = Screen::columns + 1;
}

void TerminalRenderer::scroll_terminal(int height, int lines) {
  output_.append("\x1b[r");
  output_.append(cursor_position(height, 1));
  output_.append(std::string(static_cast<std::size_t>(lines), '\n'));
  known_ = false;
}

void TerminalRenderer::end(const Screen& screen) {
  output_.append("\x1b[r");
  known_ = false;
  const int row = screen.cursor_column() == 1 ? screen.cursor_row() : screen.cursor_row() + 1;
  move_to(std::min(row, Screen::rows), 1);
}

void TerminalRenderer::redraw(const Screen& screen) {
  output_.append("\x1b[r");
  known_ = false;
  for (int row = 1; row <= Screen::rows; ++row) {
    move_to(row, 1);
    output_.append("\x1b[2K");
    const std::string text = screen.row_text(row);
    put_glyphs(text);
    column_ += static_cast<int>(text.size());
  }
  window_set(screen.first_row(), screen.last_row());
}

namespace {

class TerminalDevice final : public ConsoleDevice {
 public:
  TerminalDevice(std::unique_ptr<OutputSink> output, std::unique_ptr<TerminalHost> host,
                 std::unique_ptr<Keyboard> keyboard, bool utf8)
      : ConsoleDevice(std::move(keyboard)),
        output_(std::move(output)),
        host_(std::move(host)),
        renderer_(output_, utf8) {}
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;
  ~TerminalDevice() override {
    if (!finished_) host_->restore();
  }

  void placed(int row, int column, std::string_view bytes) override { renderer_.placed(row, column, bytes); }
  void line_ended(int row) override {
    renderer_.line_ended(row);
    // At the window's last row the scroll that follows finishes the line.
    if (row < window_last_row_) flush_now_and_then();
  }
  void scrolled(int first_row, int last_row) override {
    renderer_.scrolled(first_row, last_row);
    flush_now_and_then();
  }
  void cleared(int first_row, int last_row) override { renderer_.cleared(first_row, last_row); }
  void window_set(int first_row, int last_row) override {
    renderer_.window_set(first_row, last_row);
    window_last_row_ = last_row;
  }

  // The run starts where the terminal's cursor stands, like a DOS program; a
  // cursor below the window's rows is brought up by scrolling the terminal.
  std::optional<CursorPosition> start(const Screen& screen) override {
    auto where = host_->cursor();
    if (where && where->row > screen.last_row()) {
      renderer_.scroll_terminal(host_->height(), where->row - screen.last_row());
      where->row = screen.last_row();
    }
    window_set(screen.first_row(), screen.last_row());
    screen_ = &screen;
    return where;
  }

  void show_cursor(const Screen& screen) override {
    redraw_if_continued();
    renderer_.show_cursor(screen);
    output_.flush();
  }
  void line_echoed() override { renderer_.forget_cursor(); }

  std::optional<CursorPosition> cursor_after_command() override {
    renderer_.forget_cursor();
    if (redraw_if_continued()) {
      // The screen is the model's again, its cursor included.
      output_.flush();
      return std::nullopt;
    }
    output_.flush();
    return host_->cursor();
  }

  bool output_lost() const override { return output_.broken(); }

  void finish(const Screen& screen) noexcept override {
    if (finished_) return;
    finished_ = true;
    try {
      renderer_.end(screen);
      output_.flush();
    } catch (...) {
      // The terminal cannot take output any more; nothing is left to tell.
    }
    host_->restore();
  }

 private:
  void flush_now_and_then() {
    if (!pacing_.due()) return;
    redraw_if_continued();
    output_.flush();
  }

  // After a stop the shell had the terminal: the screen is drawn again.
  bool redraw_if_continued() {
    if (screen_ == nullptr || !host_->continued()) return false;
    renderer_.redraw(*screen_);
    return true;
  }

  OutputBuffer output_;
  std::unique_ptr<TerminalHost> host_;
  TerminalRenderer renderer_;
  ProgressPacing pacing_;
  int window_last_row_ = Screen::rows - 1;
  const Screen* screen_ = nullptr;  // the console's, from the start on
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<ConsoleDevice> make_terminal_device(std::unique_ptr<OutputSink> output,
                                                    std::unique_ptr<TerminalHost> host,
                                                    std::unique_ptr<Keyboard> keyboard, bool utf8) {
  return std::make_unique<TerminalDevice>(std::move(output), std::move(host), std::move(keyboard), utf8);
}

}  // namespace zephlist
