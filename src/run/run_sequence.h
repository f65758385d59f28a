#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dos/platform.h"

namespace zephlist {

// The program's main line for one command tail: the usage screen, or the
// configuration, banner, mail check, listing and package stages and the
// closing line. Returns when the run has reached one of its ends, with what
// kept the archive from being brought up to date when the run went that
// far and it was not; a failure is thrown as Failure.
std::optional<std::string> run_sequence(Platform& platform, std::string_view command_tail);

// The end of the run: every file still open written out and closed, the
// terminal restored; returns the exit status for how the run ended. A failure
// is reported first.
int end_run(Platform& platform);
int end_run_after_failure(Platform& platform, const Failure& failure);
int end_run_after_interrupt(Platform& platform, const Interrupted& interrupt);

// run_sequence with its ends: the exit status. An archive that was not
// brought up to date gives 3 after a line on standard error saying why,
// when the run otherwise ended as designed.
int run_to_end(Platform& platform, std::string_view command_tail);

}  // namespace zephlist
