#include <fcntl.h>
#include <sched.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <thread>
#include <utility>

#include "dos/command.h"
#include "host/posix/error.h"
#include "host/posix/interrupted.h"
#include "host/posix/signals.h"
#include "host/posix/unique_fd.h"
#include "host/signals.h"

namespace zephlist {

namespace {

// Reads the child's exec error from the pipe: 0 when exec succeeded (the
// pipe closed on exec without a word written). Read whatever signal comes:
// the pipe closes as soon as the child execs, and a failed exec is told.
int exec_error(int pipe_fd) {
  int error_number = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&error_number);
  std::size_t got = 0;
  while (got < sizeof error_number) {
    const ssize_t n = retry_interrupted(OnSignal::finish_first,
                                        [&] { return ::read(pipe_fd, bytes + got, sizeof error_number - got); });
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got == sizeof error_number ? error_number : 0;
}

// How long a command and its descendants have, once asked to end (SIGTERM
// after the command returned, or the signal that interrupted the run),
// before they are killed: enough for an archiver to remove its temporary
// file and write its last line.
constexpr std::chrono::milliseconds grace_period{2000};
// How long the run waits, after the kill, for descendants it cannot name
// (those that left the command's group, on a host without /proc).
constexpr std::chrono::milliseconds kill_wait{1000};
constexpr timespec poll_interval{0, 10'000'000};

// Makes a process group the terminal's foreground. From a background group
// tcsetpgrp raises SIGTTOU unless it is blocked. Async-signal-safe.
void set_foreground(int terminal, pid_t group) {
  sigset_t ttou;
  sigset_t previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &ttou, &previous);
  ::tcsetpgrp(terminal, group);
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// The run's controlling terminal, if it has one. A command runs in a process
// group of its own, which the kernel stops (SIGTTIN, SIGTTOU) when it uses
// the terminal from the background: while the run holds the foreground, the
// command's group holds it instead, and takes the terminal's signals.
class Terminal {
 public:
  Terminal() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  bool present() const { return fd_.valid(); }
  bool ours() const { return present() && ::tcgetpgrp(fd_.get()) == ::getpgrp(); }
  int fd() const { return fd_.get(); }
  // The foreground to the group (the run held it).
  void hand_to(pid_t group) {
    set_foreground(fd_.get(), group);
    handed_to_ = group;
  }
  // The foreground back to the run, when the group still holds it.
  void take_back() {
    if (handed_to_ != 0 && ::tcgetpgrp(fd_.get()) == handed_to_) set_foreground(fd_.get(), ::getpgrp());
    handed_to_ = 0;
  }
  bool handed() const { return handed_to_ != 0; }

 private:
  UniqueFd fd_;
  pid_t handed_to_ = 0;
};

// The terminal's own signals (Ctrl-C, Ctrl-\ and a hang-up) reach only the
// group that holds the foreground. A command that ended by one, or with 128
// plus it as the bundled tools do, ends the run as that signal would have.
int terminal_signal(int status) {
  int signal_number = 0;
  if (WIFSIGNALED(status)) signal_number = WTERMSIG(status);
  if (WIFEXITED(status) && WEXITSTATUS(status) > 128) signal_number = WEXITSTATUS(status) - 128;
  return signal_number == SIGINT || signal_number == SIGQUIT || signal_number == SIGHUP ? signal_number : 0;
}

// A command stopped at the terminal (Ctrl-Z, or SIGTTIN in the background)
// stops the run's own group too, as its shell expects of a job; when the
// job goes on, so does the command, holding the foreground again if the
// run was continued in it.
void stop_along(pid_t group, Terminal& terminal) {
  terminal.take_back();
  ::kill(0, SIGTSTP);
  if (terminal.ours()) terminal.hand_to(group);
  ::kill(-group, SIGCONT);
}

// Waits until the command has ended. Returns the signal that interrupted
// the run meanwhile (arriving at the run, or at the command's group from the
// terminal), or 0.
int wait_for_command(pid_t child, Terminal& terminal) {
  for (;;) {
    int status = 0;
    const pid_t waited = retry_interrupted(
        OnSignal::give_way, [&] { return ::waitpid(child, &status, terminal.present() ? WUNTRACED : 0); });
    // Given way to a signal that ends the run: it is passed on.
    if (waited != child) return errno == EINTR ? pending_signal() : 0;
    if (WIFSTOPPED(status)) {
      stop_along(child, terminal);
      continue;
    }
    const int signal_number = terminal.handed() ? terminal_signal(status) : 0;
    if (signal_number != 0) note_interrupt(signal_number);
    return signal_number;
  }
}

// Calls `act` with each child of the run, as /proc lists them; nothing
// without /proc. The run starts its commands from its main thread, which is
// also the one that adopts orphans.
template <typename Act>
void for_each_child(Act act) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/children", static_cast<int>(::getpid()));
  const UniqueFd list(::open(path, O_RDONLY | O_CLOEXEC));
  if (!list.valid()) return;
  char buffer[4096];
  pid_t pid = 0;
  for (;;) {
    const ssize_t n =
        retry_interrupted(OnSignal::finish_first, [&] { return ::read(list.get(), buffer, sizeof buffer); });
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] >= '0' && buffer[i] <= '9') {
        pid = pid * 10 + (buffer[i] - '0');
      } else if (pid != 0) {
        act(std::exchange(pid, 0));
      }
    }
  }
  if (pid != 0) act(pid);
}

// Signals the command's group and every child the run holds: descendants
// that left the group reach the run when their parent ends (it is their
// subreaper), and a child unreaped keeps its pid, so none is another's.
void signal_descendants(pid_t group, int signal_number) {
  ::kill(-group, signal_number);
  for_each_child([signal_number](pid_t pid) { ::kill(pid, signal_number); });
}

// Asks each descendant once to end (and to go on, should it be stopped):
// the command's group at once, and each child outside the group (one that
// left it) when it reaches the run.
class Asking {
 public:
  Asking(pid_t group, int signal_number) : group_(group), signal_number_(signal_number) {
    ::kill(-group, signal_number);
    ::kill(-group, SIGCONT);
  }
  void ask_new_children() {
    for_each_child([this](pid_t pid) {
      if (::getpgid(pid) == group_ || std::find(asked_, asked_ + count_, pid) != asked_ + count_) return;
      ::kill(pid, signal_number_);
      ::kill(pid, SIGCONT);
      if (count_ < std::size(asked_)) asked_[count_++] = pid;  // past that, asked again: no harm
    });
  }

 private:
  pid_t group_;
  int signal_number_;
  pid_t asked_[64] = {};
  std::size_t count_ = 0;
};

// Reaps every descendant that has ended; whether any is left. It finishes
// whatever signal comes: it is how the run ends its commands' descendants.
bool descendants_left() {
  for (;;) {
    const pid_t pid = retry_interrupted(OnSignal::finish_first, [] { return ::waitpid(-1, nullptr, WNOHANG); });
    if (pid == 0) return true;
    if (pid < 0) return false;  // ECHILD: none
  }
}

// Ends every descendant of a command that has returned or been interrupted:
// asks them with `signal_number`, kills them after the grace period, and
// reaps them all.
void end_descendants(pid_t group, int signal_number) {
  if (!descendants_left()) return;
  Asking asking(group, signal_number);
  const auto kill_at = std::chrono::steady_clock::now() + grace_period;
  while (descendants_left()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= kill_at + kill_wait) return;
    if (now >= kill_at) {
      signal_descendants(group, SIGKILL);
    } else {
      asking.ask_new_children();
    }
    ::nanosleep(&poll_interval, nullptr);
  }
}

class HostProcessStarter final : public ProcessStarter {
 public:
  HostError run_and_wait(const std::string& program, const std::vector<std::string>& arguments) override {
    // Everything the child needs is prepared before fork: between fork and
    // exec it may only make async-signal-safe calls.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // The pipe is close-on-exec: a successful exec closes it unwritten, a
    // failed one writes errno into it.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) < 0) return last_host_error();
    UniqueFd report_read(ends[0]);
    UniqueFd report_write(ends[1]);
    // Descendants whose parent ends become the run's children, to be ended
    // and reaped with the rest.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    Terminal terminal;
    const bool hand = terminal.ours();
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) return last_host_error();
    if (child == 0) {
      restore_signals_for_child();
      // A group of its own, holding the terminal before exec: both sides
      // set both, whichever runs first.
      ::setpgid(0, 0);
      if (hand) set_foreground(terminal.fd(), ::getpid());
      // The command never outlives the run, even one killed outright; the
      // death signal carries over exec. A run already gone before it was
      // set leaves nobody to wait for the command.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      ::execv(program.c_str(), argv.data());
      const int error_number = errno;
      [[maybe_unused]] const ssize_t written = ::write(report_write.get(), &error_number, sizeof error_number);
      ::_exit(127);
    }
    ::setpgid(child, child);
    if (hand) terminal.hand_to(child);
    report_write.reset();
    const int error_number = exec_error(report_read.get());
    report_read.reset();
    const int interrupt = wait_for_command(child, terminal);
    terminal.take_back();
    end_descendants(child, interrupt != 0 ? interrupt : SIGTERM);
    return host_error_from_errno(error_number);
  }
};

}  // namespace

const InterpreterNames host_interpreter_names{"COMSPEC", "zcommand"};

ProcessStarter& host_process_starter() {
  static HostProcessStarter starter;
  return starter;
}

std::string running_program_path() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) break;
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);
  }
  // Without /proc (a chroot, some containers): the path the program was
  // started by, as its starter gave it to exec after any PATH search, taken
  // against the current directory, which no program here changes before it
  // asks. It must still name an executable file.
  const auto* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  if (started == nullptr || *started == '\0') return {};
  char* resolved = ::realpath(started, nullptr);
  if (resolved == nullptr) return {};
  path = resolved;
  std::free(resolved);
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || ::access(path.c_str(), X_OK) != 0) return {};
  return path;
}

unsigned usable_processors() {
  cpu_set_t usable;
  if (::sched_getaffinity(0, sizeof usable, &usable) == 0)
    return static_cast<unsigned>(std::max(CPU_COUNT(&usable), 1));
  return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace zephlist
