#pragma once

namespace zephlist {

// In a child between fork and exec (async-signal-safe): puts back the
// dispositions the program changed for itself, so commands start as the
// program was started.
void restore_signals_for_child();

}  // namespace zephlist
