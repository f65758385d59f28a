/*
 * Turns record numbers into byte offsets and reads through one reused buffer; the record length
 * given at construction fixes both the offsets and the size of each read.
 */
#include "bbsdata/record_file.h"

#include <algorithm>

namespace zephlist {

RecordFile::RecordFile(Files& files, std::string_view path, std::size_t record_length, Site site)
    : file_(files.open_record_file(path, site)), record_length_(record_length), buffer_(record_length) {}

std::int64_t RecordFile::length() { return file_.length(); }

std::int32_t RecordFile::record_count() {
  return static_cast<std::int32_t>(length() / static_cast<std::int64_t>(record_length_));
}

RecordBytes RecordFile::read_record(std::int32_t k) {
  // Widened before multiplying, so large offsets do not overflow; record 3 of length 4 starts at
  // byte 8.
  const std::int64_t offset = static_cast<std::int64_t>(k - 1) * static_cast<std::int64_t>(record_length_);
  const std::size_t got = file_.read_at(offset, buffer_);
  // Without this, a short read would leave bytes of the previously read record in the tail.
  std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(got), buffer_.end(), 0);
  return buffer_;
}

}  // namespace zephlist
