#pragma once

namespace zephlist {

// SIGINT, SIGTERM, SIGHUP and SIGQUIT only record that they arrived (no
// SA_RESTART, so a blocking wait returns); the run notices at its next file,
// console or command operation and unwinds. On Windows the console's
// control events (Ctrl-C, Ctrl-Break, the window closed, logging off) take
// the same path. One that is ignored when the program starts (as under
// nohup) stays ignored. SIGPIPE and SIGXFSZ are ignored, so a vanished
// reader of the transcript or a file-size limit makes the write fail
// instead of killing the run.
void install_interrupt_handlers();

// Throws Interrupted when one of those signals has arrived.
void check_interrupt();

// The signal that arrived, or 0.
int pending_signal();

}  // namespace zephlist
