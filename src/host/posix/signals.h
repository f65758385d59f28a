#pragma once

namespace zephlist {

// In a child between fork and exec (async-signal-safe): puts back the
// dispositions the program changed for itself, so commands start as the
// program was started.
void restore_signals_for_child();

// Records a signal as having arrived at the run: one the terminal sent to a
// command's group, which held the foreground.
void note_interrupt(int signal_number);

}  // namespace zephlist
