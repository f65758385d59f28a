#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "bbsdata/fields.h"
#include "dos/files.h"

namespace zephlist {

// A file of fixed-length records, read only and shared with the BBS, which
// may change it during the run: every read goes to the file.
class RecordFile {
 public:
  // An absent file is created empty first.
  RecordFile(Files& files, std::string_view path, std::size_t record_length, Site site);

  std::int64_t length();
  // The whole records the file holds now. Counted in full: a file of 32,767
  // or more records is not wrapped into a negative count.
  std::int32_t record_count();
  // Record k, counted from 1. Bytes beyond the end of the file read as 0x00.
  RecordBytes read_record(std::int32_t k);
  void close() { file_.close(); }

 private:
  ReadFile file_;
  std::size_t record_length_;
  std::vector<unsigned char> buffer_;
};

}  // namespace zephlist
