#include <atomic>
#include <csignal>

#include "dos/failure.h"
#include "host/signals.h"
#include "host/win32/signals.h"

namespace zephlist {

namespace {

// The C runtime's number of the interrupt that hangs up: Windows has none.
constexpr int hang_up = 1;

std::atomic<int> arrived_signal{0};

}  // namespace

int signal_of_control_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: return SIGINT;
    case CTRL_BREAK_EVENT: return SIGBREAK;
    case CTRL_CLOSE_EVENT: return hang_up;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: return SIGTERM;
    default: return 0;
  }
}

HANDLE interrupt_event() {
  // Manual reset: once set it stays set, for every wait after it.
  static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

BOOL WINAPI on_console_control(DWORD event) {
  const int signal_number = signal_of_control_event(event);
  if (signal_number == 0) return FALSE;
  arrived_signal.store(signal_number);
  ::SetEvent(interrupt_event());
  // Windows ends the process as soon as the handler of these returns (or
  // after a few seconds): the run ends it first.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) ::Sleep(INFINITE);
  return TRUE;
}

void install_interrupt_handlers() {
  interrupt_event();
  ::SetConsoleCtrlHandler(on_console_control, TRUE);
}

void check_interrupt() {
  if (const int signal_number = arrived_signal.load(); signal_number != 0) throw Interrupted(signal_number);
}

int pending_signal() { return arrived_signal.load(); }

}  // namespace zephlist
