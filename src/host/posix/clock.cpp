/*
 * Supplies local date and time from the realtime clock, and a separate monotonic millisecond count
 * that setting the system time does not shift.
 */
#include <time.h>

#include "dos/clock.h"

namespace zephlist {

namespace {

// Local time from clock_gettime, which faketime and the like intercept.
class PosixClock : public Clock {
 public:
  ClockDate date() override {
    const Reading now = read();
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 mean January 2024.
    return {now.fields.tm_year + 1900, now.fields.tm_mon + 1, now.fields.tm_mday};
  }

  // Takes its own reading, so a date() call just before midnight may belong to the previous day.
  // 987,654,321 ns become 98 hundredths.
  ClockTime time() override {
    const Reading now = read();
    // Truncated, not rounded: time_text does the rounding.
    return {now.fields.tm_hour, now.fields.tm_min, now.fields.tm_sec,
            static_cast<int>(now.nanoseconds / 10'000'000)};
  }

 private:
  struct Reading {
    struct tm fields;
    long nanoseconds;
  };

  static Reading read() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    Reading reading{};
    localtime_r(&now.tv_sec, &reading.fields);
    reading.nanoseconds = now.tv_nsec;
    return reading;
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
