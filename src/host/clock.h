#pragma once

#include <cstdint>

namespace zephlist {

struct ClockDate {
  int year;
  int month;
  int day;
};

struct ClockTime {
  int hour;
  int minute;
  int second;
  int hundredths;
};

// The system clock, local time. A seam so that tests fix the time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockDate date() = 0;
  virtual ClockTime time() = 0;
};

// The host's clock.
Clock& system_clock();

// A steady count of milliseconds, cheap to read and coarse (a few ms), for
// pacing output rather than for dates.
std::int64_t coarse_milliseconds();

}  // namespace zephlist
