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

// run_sequence with its ends (every file still open written out and closed,
// the terminal restored, a failure reported first): the exit status. An
// archive that was not brought up to date gives 3 after a line on standard
// error saying why, when the run otherwise ended as designed.
int run_to_end(Platform& platform, std::string_view command_tail);

}  // namespace zephlist
