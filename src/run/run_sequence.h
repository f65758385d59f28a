#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dos/platform.h"

namespace zephlist {

// How the run's main line ended when nothing failed.
struct SequenceEnd {
  bool cancelled = false;  // a cancel message was shown and logged
  // What kept the archive from being brought up to date, when the run went
  // that far and it was not.
  std::optional<std::string> archive_fault;
};

// The program's main line for one command tail: the usage screen, or the
// configuration, banner, mail check, listing and package stages and the
// closing line. Returns when the run has reached one of its ends; a failure
// is thrown as Failure.
SequenceEnd run_sequence(Platform& platform, std::string_view command_tail);

// The exit status of a run that was cancelled: it listed nothing, so it
// must not read as one that did.
constexpr int cancelled_status = 4;

// run_sequence with its ends (every file still open written out and closed,
// the terminal restored, a failure reported first): the exit status. When
// the run otherwise ended as designed, a cancel gives cancelled_status, and
// an archive that was not brought up to date gives 3 after a line on
// standard error saying why.
int run_to_end(Platform& platform, std::string_view command_tail);

}  // namespace zephlist
