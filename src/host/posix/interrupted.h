#pragma once

#include <cerrno>

#include "host/signals.h"

namespace zephlist {

// What a call cut short by a signal (-1 with EINTR) does once a signal that
// ends the run has arrived (pending_signal). Any other signal, one the run
// goes on after (a stop and its continuation), has it called again either way.
enum class OnSignal {
  // The call returns EINTR, so the run unwinds without waiting on it.
  give_way,
  // The call is made again: its work must be done before the run unwinds,
  // or it is part of the unwinding.
  finish_first,
};

inline void nothing_to_redo() {}

// Makes a call that returns -1 with errno set when it fails until it is not
// cut short by a signal, or the policy gives way; returns its last result.
// `before_repeat` runs before each repeat: what a stop undid, done again.
template <typename Call, typename BeforeRepeat = void (*)()>
auto retry_interrupted(OnSignal policy, Call call, BeforeRepeat before_repeat = nothing_to_redo) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
    if (policy == OnSignal::give_way && pending_signal() != 0) return result;
    before_repeat();
  }
}

}  // namespace zephlist
