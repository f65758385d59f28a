#pragma once

#include <memory>

#include "console/transcript.h"

namespace zephlist {

// A file descriptor as console output (standard output, a terminal), for the
// POSIX bodies.
std::unique_ptr<OutputSink> descriptor_sink(int descriptor);

}  // namespace zephlist
