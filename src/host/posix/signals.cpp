#include <csignal>

#include "dos/failure.h"
#include "host/posix/signals.h"
#include "host/signals.h"

namespace zephlist {

namespace {
volatile std::sig_atomic_t arrived_signal = 0;

// The signals ignored for the run, each with whether this program set it to
// ignored (and so must put the default back for a child).
struct IgnoredSignal {
  int signal_number;
  bool ignored_here;
};
IgnoredSignal ignored_signals[] = {{SIGPIPE, false}, {SIGXFSZ, false}};

extern "C" void record_signal(int signal_number) { arrived_signal = signal_number; }

bool set_disposition(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read or wait returns EINTR
  return sigaction(signal_number, &action, nullptr) == 0;
}

bool ignored_from_the_start(int signal_number) {
  struct sigaction previous {};
  return sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN;
}
}  // namespace

void install_interrupt_handlers() {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    // One ignored from the start (nohup, a background job) stays ignored.
    if (!ignored_from_the_start(signal_number)) set_disposition(signal_number, record_signal);
  }
  // A reader of the console transcript that goes away (`zephlist ... | head`)
  // or a file-size limit (`ulimit -f`) must not kill the run with its files
  // unwritten: the write fails instead (EPIPE, EFBIG) and the run ends as a
  // failure with every file written out and closed.
  for (IgnoredSignal& ignored : ignored_signals) {
    if (ignored_from_the_start(ignored.signal_number)) continue;
    ignored.ignored_here = set_disposition(ignored.signal_number, SIG_IGN);
  }
}

void restore_signals_for_child() {
  for (const IgnoredSignal& ignored : ignored_signals) {
    if (ignored.ignored_here) set_disposition(ignored.signal_number, SIG_DFL);
  }
}

void check_interrupt() {
  if (arrived_signal != 0) throw Interrupted(arrived_signal);
}

int pending_signal() { return arrived_signal; }

void note_interrupt(int signal_number) { arrived_signal = signal_number; }

}  // namespace zephlist
