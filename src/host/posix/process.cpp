#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <thread>

#include "dos/command.h"
#include "host/posix/error.h"
#include "host/posix/signals.h"
#include "host/posix/unique_fd.h"
#include "host/signals.h"

namespace zephlist {

namespace {

// Reads the child's exec error from the pipe: 0 when exec succeeded (the
// pipe closed on exec without a word written).
int exec_error(int pipe_fd) {
  int error_number = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&error_number);
  std::size_t got = 0;
  while (got < sizeof error_number) {
    const ssize_t n = ::read(pipe_fd, bytes + got, sizeof error_number - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  return got == sizeof error_number ? error_number : 0;
}

// Waits until the child has ended. An interrupt that arrives meanwhile is
// passed on to the child, so that it ends too and is reaped before the run
// unwinds.
void reap(pid_t child) {
  while (::waitpid(child, nullptr, 0) < 0) {
    if (errno != EINTR) return;
    if (const int signal_number = pending_signal(); signal_number != 0) ::kill(child, signal_number);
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
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) return last_host_error();
    if (child == 0) {
      restore_signals_for_child();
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
    report_write.reset();
    const int error_number = exec_error(report_read.get());
    report_read.reset();
    reap(child);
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
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

unsigned usable_processors() {
  cpu_set_t usable;
  if (::sched_getaffinity(0, sizeof usable, &usable) == 0) return static_cast<unsigned>(std::max(CPU_COUNT(&usable), 1));
  return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace zephlist
