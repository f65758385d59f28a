// The console on Windows: terminal mode in a console window of at least
// 80x25 that takes virtual-terminal sequences, transcript mode otherwise,
// and the console input (or redirected standard input) as the keyboard.

#include <windows.h>

#include <string>

#include "console/terminal.h"
#include "console/transcript.h"
#include "dos/console.h"
#include "dos/failure.h"
#include "host/console.h"
#include "host/signals.h"
#include "host/win32/error.h"
#include "host/win32/output_sink.h"
#include "host/win32/signals.h"
#include "host/win32/text.h"

namespace zephlist {

namespace {

// How long a read that Ctrl-C ended waits for the handler to record it.
constexpr DWORD handler_delay_ms = 200;

HANDLE standard_input() { return ::GetStdHandle(STD_INPUT_HANDLE); }
HANDLE standard_output() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// A console mode changed for a while and put back however the scope ends,
// an interrupt included.
class ConsoleModeGuard {
 public:
  ConsoleModeGuard(HANDLE console, DWORD mode) : console_(console) {
    applied_ = ::GetConsoleMode(console, &saved_) && ::SetConsoleMode(console, mode);
  }
  ConsoleModeGuard(const ConsoleModeGuard&) = delete;
  ConsoleModeGuard& operator=(const ConsoleModeGuard&) = delete;
  ~ConsoleModeGuard() {
    if (applied_) ::SetConsoleMode(console_, saved_);
  }

 private:
  HANDLE console_;
  DWORD saved_ = 0;
  bool applied_ = false;
};

// The console window behind standard output, its output mode switched to
// virtual-terminal processing for the run and put back at its end.
class ConsoleWindowHost final : public TerminalHost {
 public:
  ConsoleWindowHost(HANDLE output, DWORD saved_mode) : output_(output), saved_mode_(saved_mode) {}

  // The cursor relative to the window, whose top-left 80x25 cells the
  // renderer draws in.
  std::optional<CursorPosition> cursor() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(output_, &info)) return std::nullopt;
    const int row = info.dwCursorPosition.Y - info.srWindow.Top + 1;
    const int column = info.dwCursorPosition.X - info.srWindow.Left + 1;
    if (row < 1 || column < 1) return std::nullopt;
    return CursorPosition{row, column};
  }

  int height() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(output_, &info)) return Screen::rows;
    return info.srWindow.Bottom - info.srWindow.Top + 1;
  }

  void restore() noexcept override { ::SetConsoleMode(output_, saved_mode_); }

 private:
  HANDLE output_;
  DWORD saved_mode_;
};

bool window_holds_the_screen(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  return ::GetConsoleScreenBufferInfo(output, &info) &&
         info.srWindow.Right - info.srWindow.Left + 1 >= Screen::columns &&
         info.srWindow.Bottom - info.srWindow.Top + 1 >= Screen::rows;
}

// Switches the console to virtual-terminal processing (Windows 10 and
// later); the mode to put back, or nothing when the console cannot.
std::optional<DWORD> enable_virtual_terminal(HANDLE output) {
  DWORD saved = 0;
  if (!::GetConsoleMode(output, &saved)) return std::nullopt;
  const DWORD wanted = saved | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  DWORD now = 0;
  if (!::SetConsoleMode(output, wanted) || !::GetConsoleMode(output, &now) ||
      (now & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
    ::SetConsoleMode(output, saved);
    return std::nullopt;
  }
  return saved;
}

// Keys that make no character and that DOS did not report on their own.
bool modifier_only(WORD virtual_key) {
  switch (virtual_key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS: return true;
    default: return false;
  }
}

[[noreturn]] void keyboard_failure(DWORD error_code) {
  throw Failure(failure_from_host_error(host_error_from_win32(error_code), Operation::read),
                {Site::keyboard, Operation::read});
}

[[noreturn]] void end_of_input() {
  throw Failure(FailureKind::input_past_end_of_file, {Site::keyboard, Operation::read});
}

class WindowsKeyboard final : public Keyboard {
 public:
  std::string read_line() override {
    return is_console(standard_input()) ? read_console_line() : read_redirected_line();
  }

  // The console echoes a typed line itself, onto the window the console
  // draws on.
  bool echoes() const override { return interactive(); }

  bool interactive() const override { return is_console(standard_input()) && is_console(standard_output()); }

  void wait_for_key(const std::function<void()>& show_prompt) override {
    const HANDLE input = standard_input();
    if (!is_console(input)) {
      show_prompt();
      return;
    }
    // No line editing and no echo; Ctrl-C stays an interrupt.
    const ConsoleModeGuard keys(input, ENABLE_PROCESSED_INPUT);
    ::FlushConsoleInputBuffer(input);
    show_prompt();
    const HANDLE waits[] = {input, interrupt_event()};
    for (;;) {
      const DWORD woken = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
      check_interrupt();
      // A broken console input ends the wait too.
      if (woken != WAIT_OBJECT_0) return;
      INPUT_RECORD record{};
      DWORD got = 0;
      if (!::ReadConsoleInputW(input, &record, 1, &got)) return;
      if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
          !modifier_only(record.Event.KeyEvent.wVirtualKeyCode)) {
        return;
      }
    }
  }

 private:
  // The console's own line editing and echo, as DOS read a line; Ctrl-Z
  // ends the input.
  static std::string read_console_line() {
    const HANDLE input = standard_input();
    const ConsoleModeGuard line_mode(input, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
    std::wstring line;
    while (line.empty() || line.back() != L'\n') {
      wchar_t chunk[256];
      DWORD got = 0;
      const BOOL read = ::ReadConsoleW(input, chunk, 256, &got, nullptr);
      const DWORD error_code = read ? ERROR_SUCCESS : ::GetLastError();
      // Ctrl-C ends the read without a line, maybe a moment before its
      // handler has run on its own thread.
      if (!read || got == 0) ::WaitForSingleObject(interrupt_event(), handler_delay_ms);
      check_interrupt();
      if (!read) keyboard_failure(error_code);
      if (got == 0) end_of_input();
      line.append(chunk, got);
    }
    if (line.front() == L'\x1a') end_of_input();
    line.pop_back();
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    return cp437_from_wide(line);
  }

  // Byte by byte, so nothing after the line is taken from standard input.
  static std::string read_redirected_line() {
    std::string line;
    for (;;) {
      char byte = 0;
      DWORD got = 0;
      if (!::ReadFile(standard_input(), &byte, 1, &got, nullptr)) {
        const DWORD error_code = ::GetLastError();
        // A pipe whose writer has gone is its end.
        if (error_code != ERROR_BROKEN_PIPE) keyboard_failure(error_code);
        got = 0;
      }
      if (got == 0) end_of_input();
      if (byte == '\n') break;
      line += byte;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
};

}  // namespace

std::unique_ptr<Console> make_standard_console() {
  std::unique_ptr<Keyboard> keyboard = std::make_unique<WindowsKeyboard>();
  const HANDLE output = standard_output();
  // Redirected output is UTF-8, as the console window shows Unicode.
  if (!is_console(output)) {
    return std::make_unique<Console>(make_transcript_device(std::make_unique<OutputBuffer>(handle_sink(output)),
                                                            std::move(keyboard), TranscriptBytes{true, true}));
  }
  if (window_holds_the_screen(output)) {
    if (const auto saved_mode = enable_virtual_terminal(output)) {
      return std::make_unique<Console>(make_terminal_device(console_sink(console_writer(output)),
                                                            std::make_unique<ConsoleWindowHost>(output, *saved_mode),
                                                            std::move(keyboard), true));
    }
  }
  // A console window too small or too old for terminal mode: the transcript,
  // its bytes shown as glyphs so that data never drives the console.
  return std::make_unique<Console>(
      make_transcript_device(std::make_unique<OutputBuffer>(console_sink(console_writer(output))), std::move(keyboard),
                             TranscriptBytes{false, true}));
}

}  // namespace zephlist
