#include <time.h>

#include "dos/clock.h"
#include "host/posix/local_time.h"

namespace zephlist {

// Dates after 2038-01-19 too: 32-bit systems build with _TIME_BITS=64.
static_assert(sizeof(time_t) >= 8, "time_t must hold times after 2038");

LocalTime local_time(const struct timespec& moment) {
  struct tm fields {};
  localtime_r(&moment.tv_sec, &fields);
  // Truncated, not rounded: time_text does the rounding.
  return {{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday},
          {fields.tm_hour, fields.tm_min, fields.tm_sec, static_cast<int>(moment.tv_nsec / 10'000'000)}};
}

namespace {

// Local time from clock_gettime, which faketime and the like intercept.
class PosixClock : public Clock {
 public:
  ClockDate date() override { return local_time(now()).date; }
  ClockTime time() override { return local_time(now()).time; }

 private:
  static struct timespec now() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
  }
};

}  // namespace

Clock& system_clock() {
  static PosixClock clock;
  return clock;
}

std::int64_t coarse_milliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  // Widened before multiplying so the product is 64-bit: 12 s and 345,678,901 ns give 12345.
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace zephlist
