/* For bench/run only, preloaded into a run to measure what the flushes cost:
   fsync and fdatasync return at once, having done nothing. */
int fsync(int fd) {
  (void)fd;
  return 0;
}

int fdatasync(int fd) {
  (void)fd;
  return 0;
}
