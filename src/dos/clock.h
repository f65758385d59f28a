#pragma once

#include <string>

#include "host/clock.h"

namespace zephlist {

// MM-DD-YYYY.
std::string date_text(const ClockDate& date);
// HH:MM:SS, rounded to the nearest second; the last half second before
// midnight shows 23:59:59.
std::string time_text(const ClockTime& time);
// Date text, one blank, time text; the date is read first.
std::string date_time_stamp(Clock& clock);

}  // namespace zephlist
