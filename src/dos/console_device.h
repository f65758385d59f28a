#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dos/console.h"

namespace zephlist {

struct CursorPosition {
  int row;
  int column;
};

// The keyboard: standard input, or a fake in tests.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // One line without its LF (or CR LF). An end of input before the LF is the
  // failure "Input past end of file".
  virtual std::string read_line() = 0;
  // The terminal itself already showed the typed line and ended it.
  virtual bool echoes() const = 0;
  // Standard input and standard output are both terminals.
  virtual bool interactive() const = 0;
  // Discards typeahead, then calls show_prompt (so no key typed after the
  // prompt appeared is lost), then reads one key without echo.
  virtual void wait_for_key(const std::function<void()>& show_prompt) = 0;
};

// What shows the screen model: a transcript on standard output or a
// terminal. It observes the model and owns the keyboard.
class ConsoleDevice : public Screen::Observer {
 public:
  explicit ConsoleDevice(std::unique_ptr<Keyboard> keyboard) : keyboard_(std::move(keyboard)) {}
  Keyboard& keyboard() { return *keyboard_; }

  // Where the run's first output goes, when the device can tell (the
  // terminal's cursor); otherwise row 1, column 1.
  virtual std::optional<CursorPosition> start(const Screen& screen) = 0;
  // Everything written so far reaches the screen, with the cursor shown at
  // the model's cursor: before a command runs and before the keyboard is read.
  virtual void show_cursor(const Screen& screen) = 0;
  // The keyboard's echo showed a typed line and its line end; the model took
  // it without telling the device.
  virtual void line_echoed() = 0;
  // Where a command left the cursor, when the device can learn it.
  virtual std::optional<CursorPosition> cursor_after_command() = 0;
  // Output flushed, the terminal restored. Only the first call acts.
  virtual void finish(const Screen& screen) noexcept = 0;
  // Some output never reached standard output, which failed.
  virtual bool output_lost() const = 0;

 private:
  std::unique_ptr<Keyboard> keyboard_;
};

// Hands `append` the bytes as a transcript shows them in caret notation,
// piece by piece: runs of other bytes as they are, each control byte as "^"
// and the byte XOR 0x40.
template <typename Append>
void in_caret_notation(std::string_view bytes, Append append) {
  while (!bytes.empty()) {
    std::size_t run = 0;
    while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) >= 0x20 &&
           static_cast<unsigned char>(bytes[run]) != 0x7F)
      ++run;
    append(bytes.substr(0, run));
    if (run == bytes.size()) break;
    const char caret[2] = {'^', static_cast<char>(static_cast<unsigned char>(bytes[run]) ^ 0x40)};
    append(std::string_view(caret, 2));
    bytes.remove_prefix(run + 1);
  }
}

}  // namespace zephlist
