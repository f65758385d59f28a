#pragma once

namespace zephlist {

// The whole program on the real host: drives, console, signals, the run and
// its end. Returns the exit status.
int run_program(int argc, char** argv);

}  // namespace zephlist
