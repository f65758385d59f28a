/*
 * Formats clock readings as zero-padded text, rounding the time to whole seconds with the carry
 * kept inside the day.
 */
#include "dos/clock.h"

#include <cstdio>

namespace zephlist {

std::string date_text(const ClockDate& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month, date.day, date.year);
  return text;
}

std::string time_text(const ClockTime& time) {
  int hour = time.hour;
  int minute = time.minute;
  int second = time.second;
  // Each carry runs only when the smaller unit overflows: 09:59:59.50 passes through second 60 and
  // minute 60 to give 10:00:00, while 09:05:07.50 stops at second 8.
  if (time.hundredths >= 50 && ++second == 60) {
    second = 0;
    if (++minute == 60) {
      minute = 0;
      // Rounding must not carry into the next day: the date was read first.
      if (++hour == 24) {
        hour = 23;
        minute = 59;
        second = 59;
      }
    }
  }
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
  return text;
}

std::string date_time_stamp(Clock& clock) {
  const ClockDate date = clock.date();
  const ClockTime time = clock.time();
  return date_text(date) + ' ' + time_text(time);
}

}  // namespace zephlist
