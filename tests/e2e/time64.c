/* Preloaded before libfaketime into the i386 processes of 32-bit Wine, whose
   clock reads call glibc's 64-bit-time entry point, which libfaketime does
   not replace: it is answered from clock_gettime, libfaketime's. Built by
   the harness with -nostdlib, so no i386 C library headers are needed. */
struct timespec32 {
  long tv_sec;
  long tv_nsec;
};
struct timespec64 {
  long long tv_sec;
  long tv_nsec;
  long padding;
};
int clock_gettime(int clock, struct timespec32* time);

int __clock_gettime64(int clock, struct timespec64* time) {
  struct timespec32 narrow;
  int result = clock_gettime(clock, &narrow);
  if (result == 0) {
    time->tv_sec = narrow.tv_sec;
    time->tv_nsec = narrow.tv_nsec;
    time->padding = 0;
  }
  return result;
}
