// The console on a POSIX host: the choice between terminal and transcript
// mode, the terminal device with its cursor queries, and standard input as
// the keyboard.

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <clocale>
#include <cstdlib>
#include <string>

#include "console/terminal.h"
#include "console/transcript.h"
#include "dos/console.h"
#include "dos/failure.h"
#include "host/console.h"
#include "host/posix/error.h"
#include "host/posix/interrupted.h"
#include "host/posix/output_sink.h"
#include "host/posix/unique_fd.h"
#include "host/signals.h"

namespace zephlist {

namespace {

// How long a terminal gets to answer a cursor position query.
constexpr std::chrono::milliseconds reply_timeout{500};

// The mode a stop (Ctrl-Z) puts back before the program stops, so that the
// shell gets the terminal as it was: that of the TerminalModeGuard living,
// on descriptor mode_before_stop_fd; none when it is -1.
termios mode_before_stop{};
volatile std::sig_atomic_t mode_before_stop_fd = -1;

// A terminal mode changed for a while and put back however the scope ends,
// an interrupt included; a stop meanwhile puts it back too.
class TerminalModeGuard {
 public:
  TerminalModeGuard(int fd, const termios& saved, const termios& changed)
      : fd_(fd), saved_(saved), changed_(changed), outer_fd_(mode_before_stop_fd), outer_mode_(mode_before_stop) {
    applied_ = ::tcsetattr(fd, TCSANOW, &changed) == 0;
    if (applied_) note_for_stop(fd_, saved_);
  }
  TerminalModeGuard(const TerminalModeGuard&) = delete;
  TerminalModeGuard& operator=(const TerminalModeGuard&) = delete;
  ~TerminalModeGuard() {
    if (!applied_) return;
    note_for_stop(outer_fd_, outer_mode_);
    ::tcsetattr(fd_, TCSANOW, &saved_);
  }
  bool applied() const { return applied_; }
  // Takes the changed mode again, after a stop put the saved one back.
  void reapply() {
    if (applied_) ::tcsetattr(fd_, TCSANOW, &changed_);
  }

 private:
  static void note_for_stop(int fd, const termios& mode) {
    mode_before_stop_fd = -1;  // the handler never sees a mode half copied
    std::atomic_signal_fence(std::memory_order_seq_cst);
    mode_before_stop = mode;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    mode_before_stop_fd = fd;
  }

  int fd_;
  termios saved_;
  termios changed_;
  int outer_fd_;
  termios outer_mode_;
  bool applied_;
};

// Input without line editing and without echo; reads wait for min_bytes.
termios raw_mode(const termios& normal, cc_t min_bytes) {
  termios raw = normal;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = min_bytes;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// A process in the background would be stopped for changing the terminal's
// mode or reading from it.
bool in_foreground(int fd) { return ::tcgetpgrp(fd) == ::getpgrp(); }

// Short queries, written whole whatever signal comes.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written =
        retry_interrupted(OnSignal::finish_first, [&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (written < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The "ESC [ row ; column R" at the end of reply, if it ends with one.
std::optional<CursorPosition> parse_position_reply(const std::string& reply) {
  const std::size_t start = reply.rfind("\x1b[");
  if (start == std::string::npos || reply.back() != 'R') return std::nullopt;
  int numbers[2] = {0, 0};
  int index = 0;
  bool digits = false;
  for (std::size_t at = start + 2; at + 1 < reply.size(); ++at) {
    const char c = reply[at];
    if (c >= '0' && c <= '9' && numbers[index] < 10000) {
      numbers[index] = numbers[index] * 10 + (c - '0');
      digits = true;
    } else if (c == ';' && index == 0 && digits) {
      index = 1;
      digits = false;
    } else {
      return std::nullopt;
    }
  }
  if (index != 1 || !digits) return std::nullopt;
  return CursorPosition{numbers[0], numbers[1]};
}

// Asks the terminal where its cursor is (DSR) and reads the reply in raw
// mode. Nothing when the terminal does not answer in time.
std::optional<CursorPosition> query_cursor(int fd) {
  termios normal{};
  if (!in_foreground(fd) || ::tcgetattr(fd, &normal) != 0) return std::nullopt;
  TerminalModeGuard raw(fd, normal, raw_mode(normal, 0));
  if (!raw.applied() || !write_all(fd, "\x1b[6n")) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + reply_timeout;
  // Waits for the reply's next byte: 0 once the deadline has passed.
  const auto wait_for_byte = [&] {
    using std::chrono::milliseconds;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, static_cast<int>(left.count()));
  };
  // A signal that ends the run is noticed by the console's next operation;
  // after a stop the reply needs the raw mode again.
  const auto after_stop = [&] {
    if (in_foreground(fd)) raw.reapply();
  };
  std::string reply;
  while (true) {
    if (retry_interrupted(OnSignal::give_way, wait_for_byte, after_stop) <= 0) return std::nullopt;
    char byte;
    // Raw mode without a minimum: the read never waits.
    if (retry_interrupted(OnSignal::finish_first, [&] { return ::read(fd, &byte, 1); }) <= 0) return std::nullopt;
    // Keys typed meanwhile may come first; only the reply's tail matters.
    if (byte == '\x1b') reply.clear();
    reply += byte;
    if (reply.size() > 32) reply.clear();
    if (byte == 'R') {
      if (auto position = parse_position_reply(reply)) return position;
    }
  }
}

std::optional<winsize> terminal_size(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return std::nullopt;
  return size;
}

// Ctrl-Z while terminal mode draws: the terminal is left to the shell in
// its normal mode, with its whole height scrolling and the cursor below the
// program's rows, the program stops, and once continued it notes that the
// screen needs drawing again (as after any stop: SIGCONT notes it too).
// Only what a signal handler may do: the bytes are fixed, written with one
// write; CAN first ends any escape sequence a write cut short.
constexpr char stop_bytes[] = "\x18\x1b[r\x1b[25;1H\r\n";
volatile std::sig_atomic_t stop_fd = -1;
volatile std::sig_atomic_t continued_since_asked = 0;

extern "C" void note_continued(int) { continued_since_asked = 1; }

extern "C" void stop_in_terminal(int) {
  const int saved_errno = errno;
  if (mode_before_stop_fd >= 0) ::tcsetattr(mode_before_stop_fd, TCSANOW, &mode_before_stop);
  [[maybe_unused]] const ssize_t written = ::write(stop_fd, stop_bytes, sizeof stop_bytes - 1);
  struct sigaction stop {
  }, handled{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, &handled);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  ::raise(SIGTSTP);  // stopped here until continued
  ::sigaction(SIGTSTP, &handled, nullptr);
  continued_since_asked = 1;
  errno = saved_errno;
}

// The terminal behind standard output: its cursor queried with DSR through
// the terminal opened afresh for reading, since standard output may be open
// for writing only. Ctrl-Z is handled while it lives, unless SIGTSTP was
// ignored from the start (no job control).
class PosixTerminalHost final : public TerminalHost {
 public:
  explicit PosixTerminalHost(int output_fd)
      : own_control_(open_control(output_fd)), control_fd_(own_control_.valid() ? own_control_.get() : output_fd) {
    const auto size = terminal_size(output_fd);
    height_ = size && size->ws_row > 0 ? size->ws_row : Screen::rows;
    struct sigaction handler {};
    handler.sa_handler = stop_in_terminal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    if (::sigaction(SIGTSTP, nullptr, &previous_stop_) == 0 && previous_stop_.sa_handler != SIG_IGN) {
      stop_fd = output_fd;
      stop_handled_ = ::sigaction(SIGTSTP, &handler, nullptr) == 0;
      handler.sa_handler = note_continued;
      continue_handled_ = stop_handled_ && ::sigaction(SIGCONT, &handler, &previous_continue_) == 0;
    }
  }
  PosixTerminalHost(const PosixTerminalHost&) = delete;
  PosixTerminalHost& operator=(const PosixTerminalHost&) = delete;
  ~PosixTerminalHost() override { restore(); }

  std::optional<CursorPosition> cursor() override { return query_cursor(control_fd_); }
  int height() override { return height_; }

  void restore() noexcept override {
    if (stop_handled_) ::sigaction(SIGTSTP, &previous_stop_, nullptr);
    if (continue_handled_) ::sigaction(SIGCONT, &previous_continue_, nullptr);
    stop_handled_ = continue_handled_ = false;
  }

  bool continued() override {
    if (continued_since_asked == 0) return false;
    continued_since_asked = 0;
    return true;
  }

 private:
  static int open_control(int output_fd) {
    const char* name = ::ttyname(output_fd);
    return name == nullptr ? -1 : ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }

  UniqueFd own_control_;
  int control_fd_;
  int height_;
  struct sigaction previous_stop_ {};
  struct sigaction previous_continue_ {};
  bool stop_handled_ = false;
  bool continue_handled_ = false;
};

class StandardInputKeyboard final : public Keyboard {
 public:
  // Byte by byte, so nothing after the line is taken from standard input.
  std::string read_line() override {
    std::string line;
    while (true) {
      char byte;
      const ssize_t got = retry_interrupted(OnSignal::give_way, [&] { return ::read(STDIN_FILENO, &byte, 1); });
      if (got == 1) {
        if (byte == '\n') break;
        line += byte;
      } else if (got == 0) {
        throw Failure(FailureKind::input_past_end_of_file, {Site::keyboard, Operation::read});
      } else {
        if (errno == EINTR) check_interrupt();  // given way to a signal that ends the run
        throw Failure(failure_from_host_error(last_host_error(), Operation::read), {Site::keyboard, Operation::read});
      }
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  // The terminal echoes typed lines onto the screen the console draws on.
  bool echoes() const override {
    termios mode{};
    return interactive() && ::tcgetattr(STDIN_FILENO, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
  }

  bool interactive() const override { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1; }

  void wait_for_key(const std::function<void()>& show_prompt) override {
    termios normal{};
    if (!in_foreground(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &normal) != 0) {
      show_prompt();
      return;
    }
    TerminalModeGuard raw(STDIN_FILENO, normal, raw_mode(normal, 1));
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    show_prompt();
    // Waiting in poll, which a handled signal always interrupts: after a
    // stop, which gave the shell the terminal in its normal mode, the wait
    // takes its own mode again and shows the prompt afresh, which draws the
    // screen again.
    const auto after_stop = [&] {
      if (in_foreground(STDIN_FILENO)) raw.reapply();
      show_prompt();
    };
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    const auto wait = [&] { return ::poll(&ready, 1, -1); };
    if (retry_interrupted(OnSignal::give_way, wait, after_stop) < 0) {
      if (errno == EINTR) check_interrupt();  // given way to a signal that ends the run
      return;
    }
    char key;
    // A key, an end of input or an error (a hung-up terminal) ends the wait.
    if (retry_interrupted(OnSignal::give_way, [&] { return ::read(STDIN_FILENO, &key, 1); }) < 0 && errno == EINTR)
      check_interrupt();
  }
};

// The user's locale decides the character set; the program's own locale
// stays "C", so nothing else in the run changes behaviour.
bool locale_is_utf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) codeset = ::nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, saved.c_str());
  return codeset == "UTF-8" || codeset == "utf8";
}

bool terminal_mode_possible(int fd) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb" || ::isatty(fd) != 1) return false;
  const auto size = terminal_size(fd);
  return size && size->ws_col >= Screen::columns && size->ws_row >= Screen::rows;
}

}  // namespace

std::unique_ptr<Console> make_standard_console() {
  std::unique_ptr<Keyboard> keyboard = std::make_unique<StandardInputKeyboard>();
  if (terminal_mode_possible(STDOUT_FILENO)) {
    return std::make_unique<Console>(make_terminal_device(descriptor_sink(STDOUT_FILENO),
                                                          std::make_unique<PosixTerminalHost>(STDOUT_FILENO),
                                                          std::move(keyboard), locale_is_utf8()));
  }
  // On a terminal too small or too plain for terminal mode, control bytes too
  // as glyphs; into a file or a pipe (the journal under systemd) in carets.
  const TranscriptBytes bytes{::isatty(STDOUT_FILENO) != 1, locale_is_utf8()};
  return std::make_unique<Console>(make_transcript_device(
      std::make_unique<OutputBuffer>(descriptor_sink(STDOUT_FILENO)), std::move(keyboard), bytes));
}

}  // namespace zephlist
