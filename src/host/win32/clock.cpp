/*
 * Takes dates and times from the local wall clock, and elapsed milliseconds from the system's tick
 * counter.
 */
#include <windows.h>

#include "dos/clock.h"

namespace zephlist {

namespace {

class Win32Clock : public Clock {
 public:
  ClockDate date() override {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay};
  }

  ClockTime time() override {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    // Truncated, not rounded: time_text does the rounding.
    return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
  }
};

}  // namespace

Clock& system_clock() {
  static Win32Clock clock;
  return clock;
}

// Counts from system start, so setting the wall clock does not move it.
std::int64_t coarse_milliseconds() { return static_cast<std::int64_t>(::GetTickCount64()); }

}  // namespace zephlist
