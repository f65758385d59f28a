#pragma once

namespace zephlist {

// SIGINT, SIGTERM, SIGHUP and SIGQUIT only record that they arrived (no
// SA_RESTART, so a blocking wait returns); the run notices at its next file,
// console or command operation and unwinds. On Windows the console's
// control events (Ctrl-C, Ctrl-Break, the window closed, logging off) take
// the same path. One that is ignored when the
// program starts (as under nohup) stays ignored. SIGPIPE and SIGXFSZ are
// ignored, so a vanished reader of the transcript or a file-size limit makes
// the write fail instead of killing the run.
void install_interrupt_handlers();

// In a child between fork and exec (async-signal-safe): puts back the
// dispositions the program changed for itself, so commands start as the
// program was started.
void restore_signals_for_child();

// Throws Interrupted when one of those signals has arrived.
void check_interrupt();

// The signal that arrived, or 0.
int pending_signal();

}  // namespace zephlist
