#include "host/posix/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "dos/clock.h"

namespace zephlist {
namespace {

// Local time is UTC for the test; the caller's zone comes back after it.
class UtcZone {
 public:
  UtcZone() {
    if (const char* zone = std::getenv("TZ")) saved_ = zone;
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
  UtcZone(const UtcZone&) = delete;
  UtcZone& operator=(const UtcZone&) = delete;
  ~UtcZone() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// The texts of the listing's header, the log and the console, on every build
// (armhf included, under emulation) past the end of a 32-bit time_t.
TEST(PosixClock, ShowsMomentsAfter2038) {
  const UtcZone utc;
  struct Case {
    long long seconds;
    long nanoseconds;
    const char* stamp;
  } const cases[] = {
      {0, 0, "01-01-1970 00:00:00"},
      {2147483647, 0, "01-19-2038 03:14:07"},
      {2147483648LL, 0, "01-19-2038 03:14:08"},
      {2214129600LL, 499'999'999, "02-29-2040 12:00:00"},
      {2214129600LL, 500'000'000, "02-29-2040 12:00:01"},
  };
  for (const Case& c : cases) {
    struct timespec moment {};
    moment.tv_sec = static_cast<time_t>(c.seconds);
    moment.tv_nsec = c.nanoseconds;
    const LocalTime local = local_time(moment);
    EXPECT_EQ(date_text(local.date) + ' ' + time_text(local.time), c.stamp) << c.seconds;
  }
}

}  // namespace
}  // namespace zephlist
