#pragma once

#include <string_view>

#include "dos/platform.h"

namespace zephlist {

// The program's main line for one command tail: the usage screen, or the
// configuration, banner, mail check, listing and package stages and the
// closing line. Returns when the run has reached one of its ends; a failure
// is thrown as Failure.
void run_sequence(Platform& platform, std::string_view command_tail);

// run_sequence with its ends (every file still open written out and closed,
// the terminal restored, a failure reported first): the exit status.
int run_to_end(Platform& platform, std::string_view command_tail);

}  // namespace zephlist
