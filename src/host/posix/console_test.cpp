// The console on a pseudo-terminal: the test plays the terminal, answering
// cursor queries and typing keys, while a child process runs the console.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <vector>

#include "dos/console.h"
#include "dos/fatal_report.h"
#include "host/console.h"
#include "support/internals.h"

namespace zephlist {
namespace {

using namespace std::chrono_literals;

// Where no pseudo-terminal can be had (a container without /dev/pts), the
// test has nothing to run on.
#define SKIP_UNLESS_STARTED(child) \
  if (!(child).started()) GTEST_SKIP() << "no pseudo-terminal can be opened here"

// Matches may overlap, since the search resumes one character after each hit: "aa" is found twice
// in "aaa".
int count(std::string_view haystack, std::string_view needle) {
  int found = 0;
  for (auto at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1)) ++found;
  return found;
}

// The parent holds the master end and learns of the child's output only through pump, which also
// answers its cursor queries. A test therefore has to keep calling wait_for or exit_status while
// the child may be waiting for a reply.
class PtyChild {
 public:
  // Runs body in a child whose standard streams are a pseudo-terminal of the
  // given size; TERM is set to term, or unset when it is null. replies answer
  // the child's cursor queries in turn, "row 1, column 1" after them.
  PtyChild(int rows, int columns, const char* term, const std::function<int()>& body,
           std::vector<std::string> replies = {})
      : replies_(std::move(replies)) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // Returns in both processes: 0 in the child, the child's pid in the parent, or -1 when no
    // child could be made, which started() then reports.
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      ::setenv("LC_ALL", "C", 1);  // a character set that is not UTF-8
      if (term != nullptr) {
        ::setenv("TERM", term, 1);
      } else {
        ::unsetenv("TERM");
      }
      int status = 99;
      // The child is a copy of the test program and must end here. An exception becomes status 98
      // instead of unwinding into the test runner, and _exit skips the exit handlers and the stdio
      // buffers copied from the parent.
      try {
        status = body();
      } catch (...) {
        status = 98;
      }
      ::_exit(status);
    }
  }
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;
  ~PtyChild() {
    // A test that returns early leaves neither a running process nor a zombie. A child already
    // reaped is left alone, as its pid may belong to another process by now.
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  bool started() const { return pid_ > 0; }

  // Reads the child's output until text appears in it.
  bool wait_for(std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Searches all output since the start, so text that has already come is found at once; a
    // closed child or five seconds without a match gives false.
    while (output_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !pump(50)) return false;
    }
    return true;
  }

  // ASSERT_EQ leaves only this function: the failure is recorded, but the caller goes on.
  void send(std::string_view bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  bool running() {
    if (reaped_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    reaped_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }

  // Reads everything until the child has gone; its exit status.
  int exit_status() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Reading comes before waiting: a child blocked on a full terminal buffer or on an unanswered
    // cursor query would never exit.
    while (std::chrono::steady_clock::now() < deadline && pump(50)) {
    }
    if (!reaped_) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      reaped_ = true;
      // A child ended by a signal has no exit status and counts as -1.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return status_;
  }

  const std::string& output() const { return output_; }

 private:
  // One read of output, if any comes within timeout_ms. False once the
  // child's side is closed.
  bool pump(int timeout_ms) {
    pollfd ready{master_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, timeout_ms);
    // Silence is not the end of the output; the caller tries again until its own deadline.
    if (polled == 0) return true;
    if (polled < 0) return errno == EINTR;
    char buffer[4096];
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    // On Linux, reading the master fails with EIO once the child's side is closed, so an error
    // here is the usual end of output.
    if (got <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(got));
    // Counts over the whole output rather than this buffer, so a query split between two reads is
    // answered once its last byte arrives. With one answered and two found, replies_[1] goes out.
    for (int queries = count(output_, "\x1b[6n"); answered_ < queries; ++answered_) {
      const std::size_t index = static_cast<std::size_t>(answered_);
      send(index < replies_.size() ? replies_[index] : "\x1b[1;1R");
    }
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  // Set once waitpid has collected the child; the pid must not be waited for or signalled after
  // that.
  bool reaped_ = false;
  int status_ = -1;
  std::string output_;
  std::vector<std::string> replies_;
  // Queries answered so far, which is also the index of the next reply.
  int answered_ = 0;
};

// One terminal to try and whether terminal mode is expected on it; a null term leaves TERM unset.
struct ModeCase {
  const char* term;
  int rows;
  int columns;
  bool terminal_mode;
};

// GoogleTest finds this overload by the argument's namespace and would otherwise print the
// struct's raw bytes. A null term with 25 rows and 80 columns prints as unset_25x80.
void PrintTo(const ModeCase& c, std::ostream* out) {
  *out << (c.term == nullptr ? "unset" : *c.term == 0 ? "empty" : c.term) << "_" << c.rows << "x" << c.columns;
}

class ConsoleMode : public ::testing::TestWithParam<ModeCase> {};

// Either way data cannot drive the terminal.
TEST_P(ConsoleMode, TerminalModeOnlyOnAKnownTerminalOfAtLeast80x25) {
  const ModeCase& c = GetParam();
  PtyChild child(c.rows, c.columns, c.term, [] {
    auto console = make_standard_console();
    console->write_line("hello \x1b[2J");
    return 0;
  });
  SKIP_UNLESS_STARTED(child);
  ASSERT_EQ(child.exit_status(), 0);
  if (c.terminal_mode) {
    // The escape byte in the data comes out as a question mark, while the erase sequence after it
    // is the console's own.
    EXPECT_NE(child.output().find("hello ?[2J\x1b[K"), std::string::npos) << child.output();
  } else {
    // Compared whole, since transcript mode must add no escape sequence of its own, not even a
    // cursor query.
    EXPECT_EQ(child.output(), "hello ?[2J\r\n");
  }
}

// Each refused case differs from the first, accepted one in a single respect: the terminal's name,
// one row too few or one column too few.
INSTANTIATE_TEST_SUITE_P(Cases, ConsoleMode,
                         ::testing::Values(ModeCase{"xterm", 25, 80, true}, ModeCase{"xterm", 50, 132, true},
                                           ModeCase{"dumb", 25, 80, false}, ModeCase{"", 25, 80, false},
                                           ModeCase{nullptr, 25, 80, false}, ModeCase{"xterm", 24, 80, false},
                                           ModeCase{"xterm", 25, 79, false}));

TEST(TerminalConsole, StartsAtTheTerminalsCursorAndGoesOnBelowACommandsOpenLine) {
  PtyChild child(25, 80, "xterm",
                 [] {
                   auto console = make_standard_console();
                   // A failed expectation in the child would not reach the parent's test result,
                   // so each check has an exit status of its own.
                   if (testing::screen_of(*console).cursor_row() != 3) return 10;
                   console->write_line("before");
                   console->before_command();
                   // Stands for a command's output, which bypasses the console and leaves its
                   // record of the cursor out of date. Seven characters from column 1 of row 4 end
                   // at column 8, as the second reply says; the console then moves on to row 5.
                   if (::write(STDOUT_FILENO, "partial", 7) != 7) return 11;
                   console->after_command();
                   const Screen& screen = testing::screen_of(*console);
                   if (screen.cursor_row() != 5 || screen.cursor_column() != 1) return 12;
                   console->write_line("after");
                   console->finish();
                   return 0;
                 },
                 {"\x1b[3;1R", "\x1b[4;8R"});
  SKIP_UNLESS_STARTED(child);
  ASSERT_EQ(child.exit_status(), 0);
  const std::string& out = child.output();
  EXPECT_NE(out.find("\x1b[1;24r"), std::string::npos);
  const std::size_t before = out.find("\x1b[3;1Hbefore");
  const std::size_t partial = out.find("partial");
  const std::size_t after = out.find("\x1b[5;1Hafter");
  ASSERT_NE(before, std::string::npos) << out;
  ASSERT_NE(after, std::string::npos) << out;
  EXPECT_LT(before, partial);
  EXPECT_LT(partial, after);
  // The last nine bytes are three that reset the scrolling region and six that put the cursor on
  // row 6, below "after".
  EXPECT_EQ(out.substr(out.size() - 9), "\x1b[r\x1b[6;1H");
}

TEST(TerminalConsole, CursorBelowTheWindowAtTheStartIsBroughtUpByScrolling) {
  PtyChild child(40, 100, "xterm",
                 [] {
                   auto console = make_standard_console();
                   return testing::screen_of(*console).cursor_row() == 24 ? 0 : 10;
                 },
                 {"\x1b[30;1R"});
  SKIP_UNLESS_STARTED(child);
  ASSERT_EQ(child.exit_status(), 0);
  // Row 30 has to become row 24, so six line feeds on the bottom row, with the whole height
  // scrolling, move the text up by six before the region is set to rows 1 to 24.
  EXPECT_NE(child.output().find("\x1b[r\x1b[40;1H\r\n\r\n\r\n\r\n\r\n\r\n\x1b[1;24r"), std::string::npos);
}

TEST(TerminalConsole, TypedLineIsShownOnceByTheTerminalsEcho) {
  PtyChild child(25, 80, "xterm", [] {
    auto console = make_standard_console();
    console->write_text("? ");
    if (console->read_line() != "abc") return 10;
    if (testing::screen_of(*console).cursor_row() != 2 || testing::screen_of(*console).cursor_column() != 1) return 11;
    console->write_line("next");
    return 0;
  });
  SKIP_UNLESS_STARTED(child);
  ASSERT_TRUE(child.wait_for("? "));
  // The terminal turns the carriage return of the Return key into the line feed that ends
  // read_line.
  child.send("abc\r");
  ASSERT_EQ(child.exit_status(), 0);
  // The one copy is the terminal's echo; a console that drew the line as well would make it two.
  EXPECT_EQ(count(child.output(), "abc"), 1) << child.output();
  EXPECT_NE(child.output().find("\x1b[2;1Hnext"), std::string::npos);
}

TEST(TerminalConsole, KeyWaitDiscardsTypeaheadAndReadsOneKeyWithoutEcho) {
  // Holds the child back until the typeahead has been echoed, so that it is surely queued before
  // the key wait begins.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  PtyChild child(25, 80, "xterm", [&go] {
    auto console = make_standard_console();
    console->write_line("ready");
    console->before_command();
    char byte;
    if (::read(go[0], &byte, 1) != 1) return 10;
    termios before{};
    termios after{};
    ::tcgetattr(STDIN_FILENO, &before);
    console->wait_for_key_if_interactive();
    ::tcgetattr(STDIN_FILENO, &after);
    if (before.c_lflag != after.c_lflag) return 11;
    // Had the wait taken a key typed ahead, the rest of the typeahead would
    // still be waiting to be read.
    termios raw = after;
    // The typeahead has no line end, so a read in line mode would block. Without ICANON and with a
    // minimum of 0, the read returns at once, with 0 when nothing is left.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    char left[16];
    const ssize_t typeahead_left = ::read(STDIN_FILENO, left, sizeof left);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &after);
    if (typeahead_left > 0) return 12;
    console->finish();
    return 0;
  });
  SKIP_UNLESS_STARTED(child);
  ASSERT_TRUE(child.wait_for("ready"));
  child.send("zzz");
  ASSERT_TRUE(child.wait_for("zzz"));  // echoed: the typeahead reached the child's terminal
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ASSERT_TRUE(child.wait_for("Hit any key to return to system"));
  // The prompt itself contains a k, so the search for an echoed one starts after it.
  const std::size_t prompt = child.output().size();
  child.send("k");
  EXPECT_EQ(child.exit_status(), 0) << "12: a key typed ahead ended the wait";
  EXPECT_EQ(child.output().find('k', prompt), std::string::npos) << "the key was echoed";
  ::close(go[0]);
  ::close(go[1]);
}

TEST(TerminalConsole, FatalReportDoesNotWaitWhenStandardInputIsRedirected) {
  PtyChild child(25, 80, "xterm", [] {
    // Standard output stays a terminal and terminal mode still applies; redirected input alone
    // makes the keyboard not interactive.
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    auto console = make_standard_console();
    report_failure(*console, Failure(FailureKind::path_not_found, {Site::listing, Operation::open}));
    return 0;
  });
  SKIP_UNLESS_STARTED(child);
  ASSERT_EQ(child.exit_status(), 0);
  EXPECT_NE(child.output().find("Path not found in module ZEPHLIST at address 0030:0001"), std::string::npos);
  // The missing prompt is the proof: a wait on /dev/null would end at once, so the exit status
  // could not show it.
  EXPECT_EQ(child.output().find("Hit any key"), std::string::npos);
}

}  // namespace
}  // namespace zephlist
