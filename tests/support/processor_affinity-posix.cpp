/*
 * Narrows the calling thread to the lowest-numbered processor it may use, and gives it back the
 * saved set on destruction.
 */
#include <sched.h>

#include <cstring>

#include "support/processor_affinity.h"

namespace zephlist::testing {

// saved_ has to hold a whole cpu_set_t, as it is copied in and out bytewise.
static_assert(sizeof(cpu_set_t) <= sizeof(std::uint64_t[16]));

OneProcessor::OneProcessor() {
  cpu_set_t all;
  if (::sched_getaffinity(0, sizeof all, &all) != 0) return;
  std::memcpy(saved_, &all, sizeof all);
  cpu_set_t first;
  CPU_ZERO(&first);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &first);
      break;
    }
  }
  ::sched_setaffinity(0, sizeof first, &first);
}

OneProcessor::~OneProcessor() {
  cpu_set_t all;
  std::memcpy(&all, saved_, sizeof all);
  ::sched_setaffinity(0, sizeof all, &all);
}

}  // namespace zephlist::testing
