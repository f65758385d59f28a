#pragma once

#include <time.h>

#include "host/clock.h"

namespace zephlist {

// The local date and time of a moment of the real-time clock.
struct LocalTime {
  ClockDate date;
  ClockTime time;
};
LocalTime local_time(const struct timespec& moment);

}  // namespace zephlist
