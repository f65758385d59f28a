#pragma once

#include <windows.h>

namespace zephlist {

// The console's control events as the run's interrupts, numbered like the
// C runtime's signals so the exit status is 128 + the number as on POSIX:
// Ctrl-C is SIGINT (2, status 130), Ctrl-Break SIGBREAK (21, status 149),
// the console window closed is a hang-up (1, status 129), and logging off or
// shutting down is SIGTERM (15, status 143).
int signal_of_control_event(DWORD event);

// The handler that SetConsoleCtrlHandler installs: it records the
// interrupt and wakes whatever waits on interrupt_event(). For the events
// after which Windows ends the process once the handler returns, it does
// not return: the run unwinds meanwhile (every file written out and
// closed, the console restored) and ends the process itself.
BOOL WINAPI on_console_control(DWORD event);

// Set once an interrupt has arrived, for waits that must end with it (a
// command running, the key wait).
HANDLE interrupt_event();

}  // namespace zephlist
