/* Preloaded with libfaketime into the 32-bit programs under test whose
 * clock reads are glibc's 64-bit-time ones (armhf, built with a 64-bit
 * time_t, and 32-bit Wine on i386): Debian 12's libfaketime catches only the
 * 32-bit clock calls, so the 64-bit ones are answered through those. Good for
 * the frozen clocks of the tests, which all lie before 2038. Written without
 * the C library's headers, whose names follow _TIME_BITS, so it also builds
 * freestanding where no i386 C library headers are installed. */
#include <stdint.h>

struct timespec32 {
  int32_t tv_sec;
  int32_t tv_nsec;
};
/* The C library's struct __timespec64 on 32-bit ARM. */
struct timespec64 {
  int64_t tv_sec;
  int32_t tv_nsec;
  int32_t padding;
};

int clock_gettime(int clock, struct timespec32* now);
int32_t time(int32_t* now);

int __clock_gettime64(int clock, struct timespec64* now) {
  struct timespec32 now32;
  const int status = clock_gettime(clock, &now32);
  if (status == 0) {
    now->tv_sec = now32.tv_sec;
    now->tv_nsec = now32.tv_nsec;
    now->padding = 0;
  }
  return status;
}

int64_t __time64(int64_t* now) {
  const int64_t seconds = time(0);
  if (now) *now = seconds;
  return seconds;
}
