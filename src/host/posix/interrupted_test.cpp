// A read blocked on a pipe, cut short by signals whose handlers are
// installed without SA_RESTART: the run's own (install_interrupt_handlers),
// which end the run, and one that does not.

#include "host/posix/interrupted.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "host/signals.h"

namespace zephlist {
namespace {

extern "C" void note_nothing(int) {}

struct SignalCase {
  const char* name;
  OnSignal policy;
  int signal_number;
  bool repeats;  // else the call returns EINTR
};

// In a child of its own, since a signal that ends the run stays recorded:
// the read waits on an empty pipe while another thread sends the signal
// until the read has been made again or has returned, then writes a byte.
// Exits with 3 when the read came out as the case says.
int read_through_signal(const SignalCase& tried) {
  ::alarm(30);  // a hang ends the child with SIGALRM
  int ends[2];
  if (::pipe(ends) != 0) return 4;
  install_interrupt_handlers();
  struct sigaction quiet {};
  quiet.sa_handler = note_nothing;
  sigemptyset(&quiet.sa_mask);
  if (::sigaction(SIGUSR1, &quiet, nullptr) != 0) return 4;
  std::atomic<int> calls{0}, repeats_prepared{0};
  std::atomic<bool> returned{false};
  std::thread sender([&, reader = ::pthread_self()] {
    while (!returned && calls < 2) {
      ::pthread_kill(reader, tried.signal_number);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    [[maybe_unused]] const ssize_t written = ::write(ends[1], "x", 1);
  });
  char byte = 0;
  const ssize_t got = retry_interrupted(
      tried.policy,
      [&] {
        ++calls;
        return ::read(ends[0], &byte, 1);
      },
      [&] { ++repeats_prepared; });
  const int error_number = errno;
  returned = true;
  sender.join();
  const bool stopping = pending_signal() == tried.signal_number;
  if (stopping != (tried.signal_number != SIGUSR1)) return 5;
  if (repeats_prepared != calls - 1) return 6;
  if (tried.repeats) return got == 1 && byte == 'x' && calls >= 2 ? 3 : 7;
  return got == -1 && error_number == EINTR && calls == 1 ? 3 : 8;
}

TEST(RetryInterrupted, RepeatsOrGivesWayAsItsPolicySays) {
  const SignalCase cases[] = {
      {"gives way to a signal that ends the run", OnSignal::give_way, SIGTERM, false},
      {"gives way to no other signal", OnSignal::give_way, SIGUSR1, true},
      {"finishes first whatever the signal", OnSignal::finish_first, SIGTERM, true},
  };
  for (const SignalCase& tried : cases) {
    SCOPED_TRACE(tried.name);
    EXPECT_EXIT(_exit(read_through_signal(tried)), ::testing::ExitedWithCode(3), "");
  }
}

}  // namespace
}  // namespace zephlist
