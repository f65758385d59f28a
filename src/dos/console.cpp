/*
 * Keeps a model of the text screen and draws it through a device that observes the model. The
 * screen does the wrapping, scrolling and cursor arithmetic and reports what it changes; the
 * console checks for interrupts before writing. Plain cursor moves are not reported, so the
 * console calls show_cursor before a line is read, a key awaited or a command run. Whatever else
 * writes to the terminal must then be taken into the model, as read_line and after_command do.
 */
#include "dos/console.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "dos/console_device.h"
#include "host/signals.h"

namespace zephlist {

Screen::Screen() {
  for (auto& row : cells_) row.fill('\0');
  // Each row starts on the slot of its own index; scrolling later permutes the slots instead of
  // copying cells.
  std::iota(row_slot_.begin(), row_slot_.end(), 0);
}

void Screen::write_text(std::string_view text) {
  if (text.empty()) return;
  const auto room = static_cast<std::size_t>(columns - cursor_column_ + 1);
  // Text too long for the rest of a started row moves whole to the next one: at column 71 of 80,
  // ten bytes stay and eleven move. From column 1 it stays, and put splits it if needed.
  if (cursor_column_ != 1 && text.size() > room) new_line();
  put(text);
}

void Screen::write_line(std::string_view text) {
  write_text(text);
  new_line();
}

// Typed text continues at the cursor even when it must be split across rows, unlike write_text.
void Screen::echo_line(std::string_view typed) {
  put(typed);
  new_line();
}

// Bytes at the cursor, row by row. A full row wraps only when more text
// comes, so text of exactly 80 columns and its line end take one row.
void Screen::put(std::string_view text) {
  while (!text.empty()) {
    // Column columns + 1 marks a full row whose wrap is still pending. After the wrap there is
    // room for at least one byte, so the loop always advances.
    if (cursor_column_ > columns) new_line();
    const auto room = static_cast<std::size_t>(columns - cursor_column_ + 1);
    const std::string_view chunk = text.substr(0, room);
    std::memcpy(row_cells(cursor_row_) + (cursor_column_ - 1), chunk.data(), chunk.size());
    const int column = cursor_column_;
    cursor_column_ += static_cast<int>(chunk.size());
    if (observer_ != nullptr) observer_->placed(cursor_row_, column, chunk);
    text.remove_prefix(chunk.size());
  }
}

void Screen::new_line() {
  // Reported before anything moves, so the row number is still the one the text was placed on.
  if (observer_ != nullptr) observer_->line_ended(cursor_row_);
  cursor_column_ = 1;
  // At the window's last row, or below the window, the window scrolls.
  if (cursor_row_ >= last_row_) {
    // The window's top row becomes its blanked bottom row.
    const int top_slot = row_slot_[first_row_ - 1];
    // The ranges overlap, hence memmove. For a window of rows 2 to 5, three slots move up and the
    // old top slot becomes row 5; a one-row window moves none.
    std::memmove(&row_slot_[first_row_ - 1], &row_slot_[first_row_],
                 static_cast<std::size_t>(last_row_ - first_row_) * sizeof top_slot);
    row_slot_[last_row_ - 1] = top_slot;
    blank_row(last_row_);
    cursor_row_ = last_row_;
    if (observer_ != nullptr) observer_->scrolled(first_row_, last_row_);
  } else {
    ++cursor_row_;
  }
}

void Screen::blank_row(int row) { std::memset(row_cells(row), '\0', columns); }

void Screen::clear_window() {
  for (int row = first_row_; row <= last_row_; ++row) blank_row(row);
  // The screen's bottom row is blanked too, even when the window ends above it.
  blank_row(rows);
  cursor_row_ = first_row_;
  cursor_column_ = 1;
  if (observer_ != nullptr) observer_->cleared(first_row_, last_row_);
}

// Leaves the cells as they are. Callers must keep 1 <= first_row <= last_row <= rows, because
// scrolling and clearing index the rows with these values.
void Screen::set_window(int first_row, int last_row) {
  first_row_ = first_row;
  last_row_ = last_row;
  cursor_row_ = first_row;
  cursor_column_ = 1;
  if (observer_ != nullptr) observer_->window_set(first_row, last_row);
}

void Screen::move_cursor(int row, int column) {
  cursor_row_ = std::clamp(row, 1, rows);
  // One past the last column is allowed, since put leaves the cursor there after a full row.
  cursor_column_ = std::clamp(column, 1, columns + 1);
}

std::string Screen::row_text(int row) const {
  std::string text(row_cells(row), columns);
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

Console::Console(std::unique_ptr<ConsoleDevice> device) : device_(std::move(device)) {
  screen_.set_observer(device_.get());
  // If the device reports a starting position, the model takes it over so output continues from
  // there.
  if (const auto start = device_->start(screen_)) screen_.move_cursor(start->row, start->column);
}

Console::~Console() { finish(); }

void Console::write_text(std::string_view text) {
  check_interrupt();
  screen_.write_text(text);
}

void Console::write_line(std::string_view text) {
  check_interrupt();
  screen_.write_line(text);
}

void Console::clear_window() {
  check_interrupt();
  screen_.clear_window();
}

void Console::set_window(int first_row, int last_row) {
  check_interrupt();
  screen_.set_window(first_row, last_row);
}

std::string Console::read_line() {
  check_interrupt();
  device_->show_cursor(screen_);
  Keyboard& keyboard = device_->keyboard();
  std::string line = keyboard.read_line();
  if (keyboard.echoes()) {
    // The terminal already showed it: the model takes it without drawing.
    screen_.set_observer(nullptr);
    screen_.echo_line(line);
    screen_.set_observer(device_.get());
    device_->line_echoed();
  } else {
    // The keyboard showed nothing, so the observer stays attached and the line is drawn.
    screen_.echo_line(line);
  }
  return line;
}

void Console::before_command() { device_->show_cursor(screen_); }

void Console::after_command() {
  const auto where = device_->cursor_after_command();
  if (!where) return;
  // A row below the window is kept here; the line end that follows scrolls the window and brings
  // the cursor back to its last row.
  screen_.move_cursor(where->row, where->column);
  // Our output goes on below whatever the command left, so a message that
  // did not end its line is never overwritten.
  if (screen_.cursor_column() != 1 || screen_.cursor_row() > screen_.last_row()) screen_.write_line({});
}

void Console::wait_for_key_if_interactive() {
  Keyboard& keyboard = device_->keyboard();
  // Without an interactive keyboard there is neither prompt nor wait, so an unattended run does
  // not stall here.
  if (!keyboard.interactive()) return;
  write_line({});
  write_text("Hit any key to return to system");
  keyboard.wait_for_key([this] { device_->show_cursor(screen_); });
  write_line({});
}

void Console::flush() { device_->show_cursor(screen_); }

// The destructor relies on this, so an exception from the device would terminate the program.
void Console::finish() noexcept { device_->finish(screen_); }

bool Console::output_lost() const { return device_->output_lost(); }

}  // namespace zephlist
