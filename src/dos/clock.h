#pragma once

#include <cstdint>
#include <string>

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

// MM-DD-YYYY.
std::string date_text(const ClockDate& date);
// HH:MM:SS, rounded to the nearest second; the last half second before
// midnight shows 23:59:59.
std::string time_text(const ClockTime& time);
// Date text, one blank, time text; the date is read first.
std::string date_time_stamp(Clock& clock);

}  // namespace zephlist
