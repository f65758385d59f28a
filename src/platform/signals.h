#pragma once

namespace zephlist {

// SIGINT, SIGTERM and SIGHUP only record that they arrived (no SA_RESTART,
// so a blocking wait returns); the run notices at its next file, console or
// command operation and unwinds. One that is ignored when the program starts
// (as under nohup) stays ignored.
void install_interrupt_handlers();

// Throws Interrupted when one of those signals has arrived.
void check_interrupt();

// The signal that arrived, or 0.
int pending_signal();

}  // namespace zephlist
