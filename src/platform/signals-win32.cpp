// Placeholder until the Windows interrupt body lands: no interrupts.
#include "platform/signals.h"

namespace zephlist {

void install_interrupt_handlers() {}
void restore_signals_for_child() {}
void check_interrupt() {}
int pending_signal() { return 0; }

}  // namespace zephlist
