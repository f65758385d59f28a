#include "dos/clock.h"

#include <gtest/gtest.h>

#include <ctime>

#include "support/fixed_clock.h"

namespace zephlist {
namespace {

TEST(ClockText, DateIsMonthDayYear) {
  EXPECT_EQ(date_text({1994, 1, 3}), "01-03-1994");
  EXPECT_EQ(date_text({2031, 12, 31}), "12-31-2031");
}

TEST(ClockText, TimeRoundsFromHundredths) {
  struct Case {
    ClockTime time;
    const char* text;
  } const cases[] = {
      {{0, 0, 0, 0}, "00:00:00"},
      {{9, 5, 7, 49}, "09:05:07"},
      {{9, 5, 7, 50}, "09:05:08"},
      {{9, 5, 59, 99}, "09:06:00"},
      {{9, 59, 59, 50}, "10:00:00"},
      {{23, 59, 58, 50}, "23:59:59"},
      {{23, 59, 59, 49}, "23:59:59"},
      // The last half second before midnight does not roll into the next day.
      {{23, 59, 59, 50}, "23:59:59"},
      {{23, 59, 59, 99}, "23:59:59"},
  };
  for (const Case& c : cases) EXPECT_EQ(time_text(c.time), c.text) << c.text;
}

TEST(ClockText, StampReadsDateThenTime) {
  testing::FixedClock clock({1999, 12, 31}, {23, 59, 59, 75});
  EXPECT_EQ(date_time_stamp(clock), "12-31-1999 23:59:59");
  EXPECT_EQ(clock.readings, "DT");
}

TEST(SystemClock, ShowsLocalTime) {
  const std::time_t before = std::time(nullptr);
  const ClockDate date = system_clock().date();
  const ClockTime time = system_clock().time();
  const std::tm local = *std::localtime(&before);
  // The readings come a moment after before: compare only what cannot have
  // moved on unless an hour ends meanwhile.
  if (local.tm_min == 59 && local.tm_sec >= 55) GTEST_SKIP() << "too close to the hour";
  EXPECT_EQ(date.year, local.tm_year + 1900);
  EXPECT_EQ(date.month, local.tm_mon + 1);
  EXPECT_EQ(date.day, local.tm_mday);
  EXPECT_EQ(time.hour, local.tm_hour);
  EXPECT_GE(time.hundredths, 0);
  EXPECT_LE(time.hundredths, 99);
}

}  // namespace
}  // namespace zephlist
