#pragma once

#include <new>

namespace zephlist {

// Holds back a little memory from the program's start and gives it up at the
// first allocation that fails, so that the failure can still be thrown as
// std::bad_alloc and reported: without it, an exception that cannot be
// allocated ends the program in an abort. False when not even the reserve
// could be had; the program then reports the lack of memory at once.
bool hold_memory_reserve() noexcept;

// How each program meets a lack of memory: it runs body with the reserve
// held, and when not even the reserve can be had or body runs out of memory
// (std::bad_alloc), report says so and the program ends with failed.
template <class Body, class Report>
int run_reporting_lack_of_memory(Body body, Report report, int failed) {
  if (!hold_memory_reserve()) {
    report();
    return failed;
  }
  try {
    return body();
  } catch (const std::bad_alloc&) {
    report();
    return failed;
  }
}

}  // namespace zephlist
