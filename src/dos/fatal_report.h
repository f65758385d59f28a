#pragma once

#include "dos/console.h"
#include "dos/failure.h"

namespace zephlist {

// The fatal-failure report: a line break, then "<message> in module ZEPHLIST
// at address SSSS:OOOO", then a line break, through the console; then the key
// wait when the console is interactive.
void report_failure(Console& console, const Failure& failure);

// The report's line, with a line end, on standard error: for a report that
// the console could not show because standard output failed, or that comes
// before there is a console. It allocates no memory, so it serves when
// memory ran out.
void report_failure_to_standard_error(const Failure& failure);

}  // namespace zephlist
