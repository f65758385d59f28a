#include <csignal>

#include "platform/failure.h"
#include "platform/signals.h"

namespace zephlist {

namespace {
volatile std::sig_atomic_t arrived_signal = 0;
bool pipe_signal_ignored_here = false;

extern "C" void record_signal(int signal_number) { arrived_signal = signal_number; }
}  // namespace

void install_interrupt_handlers() {
  struct sigaction action {};
  action.sa_handler = record_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read or wait returns EINTR
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    // One ignored from the start (nohup, a background job) stays ignored.
    struct sigaction previous {};
    if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &action, nullptr);
  }
  // A reader of the console transcript that goes away (`zephlist ... | head`)
  // must not kill the run with its files unwritten: the write fails instead
  // and the run ends as a failure with every file written out and closed.
  struct sigaction previous {};
  if (sigaction(SIGPIPE, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    pipe_signal_ignored_here = sigaction(SIGPIPE, &ignore, nullptr) == 0;
  }
}

void restore_signals_for_child() {
  if (!pipe_signal_ignored_here) return;
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(SIGPIPE, &fallback, nullptr);
}

void check_interrupt() {
  if (arrived_signal != 0) throw Interrupted(arrived_signal);
}

int pending_signal() { return arrived_signal; }

}  // namespace zephlist
