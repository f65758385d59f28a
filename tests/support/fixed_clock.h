#pragma once

#include <string>

#include "dos/clock.h"

namespace zephlist::testing {

// A clock that reads whatever the test set, and notes the order of its
// readings ('D' for the date, 'T' for the time).
class FixedClock : public Clock {
 public:
  FixedClock(ClockDate date, ClockTime time) : date_value(date), time_value(time) {}

  ClockDate date() override {
    readings += 'D';
    return date_value;
  }
  ClockTime time() override {
    readings += 'T';
    return time_value;
  }

  ClockDate date_value;
  ClockTime time_value;
  std::string readings;
};

}  // namespace zephlist::testing
