#pragma once

#include "platform/console.h"
#include "platform/failure.h"

namespace zephlist {

// The fatal-failure report: a line break, then "<message> in module ZEPHLIST
// at address SSSS:OOOO", then a line break, through the console; then the key
// wait when the console is interactive.
void report_failure(Console& console, const Failure& failure);

}  // namespace zephlist
