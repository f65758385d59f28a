/* The listing stage's floor: the system calls the listing needs and nothing
 * else. database.cfg is opened and measured, each 131-byte area record read
 * with its own pread; each marked area's data file is opened, measured, read
 * one 582-byte record per pread and closed. Every listable record puts a
 * fixed number of its bytes into a 512-byte buffer that is written whenever
 * it fills. No formatting, no console.
 *
 * usage: floor BBSDIR DATADIR LISTING
 */
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { area_length = 131, file_length = 582, buffer_size = 512, line_bytes = 62 };

static unsigned char buffer[buffer_size];
static size_t buffered;
static int listing = -1;

static int fail(const char* what) {
  perror(what);
  return 1;
}

static int16_t int16_at(const unsigned char* p) { return (int16_t)(p[0] | p[1] << 8); }
static int32_t int32_at(const unsigned char* p) {
  return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

static int put(const unsigned char* bytes, size_t count) {
  while (count > 0) {
    size_t room = buffer_size - buffered;
    size_t n = count < room ? count : room;
    memcpy(buffer + buffered, bytes, n);
    buffered += n;
    bytes += n;
    count -= n;
    if (buffered == buffer_size) {
      if (write(listing, buffer, buffered) != (ssize_t)buffered) return -1;
      buffered = 0;
    }
  }
  return 0;
}

static long record_count(int fd, long length) {
  struct stat status;
  if (fstat(fd, &status) != 0) return -1;
  return (long)(status.st_size / length);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: floor BBSDIR DATADIR LISTING\n");
    return 2;
  }
  char path[4096];
  snprintf(path, sizeof path, "%s/database.cfg", argv[1]);
  int catalogue = open(path, O_RDONLY | O_CLOEXEC);
  if (catalogue < 0) return fail(path);
  listing = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (listing < 0) return fail(argv[3]);

  long areas = record_count(catalogue, area_length);
  if (areas < 0) return fail("database.cfg");
  unsigned char area[area_length];
  unsigned char file[file_length];
  for (long c = 0; c < areas; ++c) {
    if (pread(catalogue, area, area_length, (off_t)c * area_length) != area_length) return fail("database.cfg");
    if (int16_at(area + 99) == 0) continue;
    size_t name_length = 8;
    while (name_length > 0 && area[name_length - 1] == ' ') --name_length;
    snprintf(path, sizeof path, "%s/%.*s.DAT", argv[2], (int)name_length, (const char*)area);
    int data = open(path, O_RDONLY | O_CLOEXEC);
    if (data < 0) return fail(path);
    long files = record_count(data, file_length);
    if (files < 0) return fail(path);
    for (long k = 0; k < files; ++k) {
      if (pread(data, file, file_length, (off_t)k * file_length) != file_length) return fail(path);
      int listable = int16_at(file + 332) == 0 && (int16_at(file + 374) & 1) == 0 && int32_at(file + 378) > 0;
      if (listable && put(file + 268, line_bytes) != 0) return fail(argv[3]);
    }
    close(data);
  }
  if (buffered > 0 && write(listing, buffer, buffered) != (ssize_t)buffered) return fail(argv[3]);
  if (close(listing) != 0) return fail(argv[3]);
  close(catalogue);
  return 0;
}
