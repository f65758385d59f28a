#pragma once

#include <zip.h>

namespace zephlist {

// A libzip error record, released when dropped: the archive check and the
// bundled archiver each hand one to libzip for what it cannot do.
class ZipError {
 public:
  ZipError() { zip_error_init(&error_); }
  ~ZipError() { zip_error_fini(&error_); }
  ZipError(const ZipError&) = delete;
  ZipError& operator=(const ZipError&) = delete;
  zip_error_t* get() { return &error_; }

 private:
  zip_error_t error_;
};

}  // namespace zephlist
